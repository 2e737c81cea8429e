// CSegmentExpr: a run of query characters that must stand at consecutive positions of one
// document, exactly or (with a fuzzy option) with a bounded number of errors.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/fulltext/char_expr.h"
#include "storage/fulltext/document_finder.h"
#include "storage/fulltext/fuzzy_match.h"
#include "storage/fulltext/position_seeker.h"
#include "storage/fulltext/search_scope.h"

class CSegmentExpr : public CQueryExpr {
 public:
  CSegmentExpr() = default;

  // Appends a character node; only before Bind.
  void AddNode(std::unique_ptr<CCharExpr> node);
  const std::vector<std::unique_ptr<CCharExpr>>& Nodes() const { return m_nodes; }

  // The start of the first match that starts after x; its last position becomes CurrentEnd().
  // The position limit + 1 when none is left (start and end then both hold it). An x below
  // the current start gives the current start unchanged. With a fuzzy limit of 1 or more the
  // match is the fuzzy matcher's, else an exact one. Only on a bound tree.
  virtual int32_t NextMatch(int32_t x);
  int32_t CurrentEnd() const { return m_end; }
  // The errors a match may have: the first fuzzy option's value clamped by ClampFuzzyLimit
  // for the segment's node count; 0 before Bind.
  int32_t FuzzyLimit() const { return m_fuzzyLimit; }
  // The term source's position limit: no character stands at or beyond it.
  int32_t PositionLimit() const { return m_limit; }

  // The first document after d holding a match that passes scope (when given); above the last
  // document when there is none.
  int FirstDocumentAfter(int d, CScope* scope) {
    // Straight from the batch where it holds the answer: the step of a search for documents,
    // here so that it costs its caller no call.
    if (WalksBatchAfter(d, scope)) {
      const size_t i = NextInBatchAfter(d);
      if (i < m_batch.size()) {
        TakeCandidate(i);
        return m_currentDocument;
      }
    }
    return SeekDocumentAfter(d, scope);
  }
  // The same document with the number of such matches in it, each sought after the end of
  // the one before.
  CDocumentCount CountInDocumentAfter(int d, CScope* scope);

  // Each match from from on (below to when to ≥ 0), matches not overlapping.
  CHitList Evaluate(int32_t from, int32_t to, CHitCounter* counter) override;
  // Records the option and passes it to each character node.
  void ApplyOption(const CQueryOption& option) override;
  CString ToXml() const override;
  CString PlainText() const override;
  CString DisplayText() const override;
  CString Describe() const override;
  int NextDocument(int d) override;
  int CharCount() const override;
  // Without a term source false, and nothing is done. Sets the fuzzy limit, builds the scope
  // of the options, replaces characters by their variants where the term source holds
  // variants, then binds each character node.
  bool Bind(CTermSource* termSource) override;
  void SetParent(CQueryExpr* parent) override;
  bool Prepare(CTermSource* termSource) override;
  QueryLevel Level() const override { return QueryLevel::kSegment; }
  std::vector<int32_t> CollectTagCodes() const override;

 protected:
  // Sets the current start and end to the position limit + 1 and returns it.
  int32_t NoMatch();
  // The first match after x that passes scope (when given).
  int32_t NextMatchPassing(int32_t x, CScope* scope);
  // The first match in a document after d that passes scope (when given), taken as the current
  // match.
  int32_t FirstMatchAfterDocument(int d, CScope* scope);
  // The document of the current match (below the position limit).
  int DocumentOfCurrent();

  CDocumentFinder m_documents;
  int32_t m_limit = 0;
  int32_t m_end = -1;

 private:
  // What the fuzzy matcher sees of the segment and its term source.
  class CFuzzyView;

  static constexpr size_t kNoCandidate = static_cast<size_t>(-1);

  int32_t NextExactMatch(int32_t x);
  // The first start at or after from at which every checked node stands, found through the
  // nodes themselves (or, with one checked node, its seeker); at or past the position limit
  // when there is none.
  int64_t NextCheckedStart(int64_t from);
  // The index in the batch of the first candidate at or after from, filling the batch anew when
  // from lies outside the stretch it covers; kNoCandidate when none is left. Only with seekers
  // and two checked nodes or more.
  size_t NextBatchedCandidate(int64_t from);
  // The candidate at i of the batch, taken as the current match; its start.
  int32_t TakeCandidate(size_t i) {
    m_current = m_batch[i];
    m_count = static_cast<int32_t>(m_nodes.size());
    m_end = m_current + m_count - 1;
    m_currentDocument = m_batchDocuments[i];
    return m_current;
  }
  // True when the first match in a document after d is the first candidate after the batch's
  // last given out whose document lies after d: the current match is that candidate and lies
  // in d, and no scope is to be passed. The call chain down to the batch is then skipped.
  bool WalksBatchAfter(int d, const CScope* scope) const {
    return m_batched && !scope && !m_scope && m_currentDocument == d && m_batchNext > 0 &&
           m_batch[m_batchNext - 1] == m_current;
  }
  // That candidate, taken as the current match, through the batches after this one where needed.
  int32_t NextCandidateAfterDocument(int d);
  // The index of that candidate in this batch, given out; the batch's size, with nothing given
  // out, when it holds none.
  size_t NextInBatchAfter(int d) {
    for (size_t i = m_batchNext; i < m_batch.size(); ++i) {
      if (m_batchDocuments[i] > d) {
        m_batchNext = i + 1;
        return i;
      }
    }
    return m_batch.size();
  }
  // FirstDocumentAfter where the batch does not hold the answer at hand.
  int SeekDocumentAfter(int d, CScope* scope);
  // Fills the batch from from on: the starts at which the anchor and the second checked node
  // stand, up to a batch's worth, less those where another checked node is missing and those
  // whose span does not lie on one document's characters.
  void FillBatch(int64_t from);
  // The first position of node j at or after target (target below the position limit), or
  // one at or past the limit when there is none: from the node's seeker where every checked
  // node has one, else from the node itself.
  int32_t FirstPositionOf(size_t j, int32_t target);
  // Gives every checked node of an exact segment a seeker over its sources' arrays, when all
  // of them have such arrays; a node with bits becomes the second checked one.
  void PrepareSeekers();
  // The matcher's next match after x, taken as the current match.
  int32_t NextFuzzyMatch(int32_t x);

  // Step 3 of Bind: the variants the term source holds for each character node.
  void BindVariants(CTermSource* termSource);
  // Gives every character node the nearest later node of the same character as next-same.
  void LinkSameCharacters();
  // Sets the check order and the anchor from the nodes' occurrence counts.
  void SetCheckOrder();

  std::vector<std::unique_ptr<CCharExpr>> m_nodes;
  std::unique_ptr<CSearchScope> m_scope;
  int32_t m_fuzzyLimit = 0;
  CFuzzyMatcher m_fuzzy;
  // The nodes that are not any-character nodes, rarest first (as their occurrence counts tell);
  // an exact match is sought from the first of them, the anchor (the node count when there is
  // none), and each candidate is checked against the others in this order.
  std::vector<size_t> m_checkOrder;
  size_t m_anchor = 0;
  // By node, when every checked node's positions are in arrays; empty otherwise.
  std::vector<CPositionSeeker> m_seekers;
  // The second checked node has bits, which check the anchor's positions (CollectBitStarts).
  bool m_secondByBits = false;
  // The seekers are there and two checked nodes or more: exact matches come from the batch.
  bool m_batched = false;
  // Every start from m_batchFrom up to m_batchEnd at which every checked node stands and whose
  // span lies in one document, ascending, with that document (found for the whole batch at
  // once, so that the misses of their lookups overlap); m_batchNext is the first not given out
  // yet. The checks of one node over a whole batch do not wait for each other, where one
  // candidate at a time waits for every miss.
  std::vector<int32_t> m_batch;
  // As many documents as the batch's starts are valid (the vector may hold more, and only
  // grows, so that none is made anew for each batch).
  std::vector<int> m_batchDocuments;
  size_t m_batchNext = 0;
  // The document of the current match where the batch gave it, else -1.
  int m_currentDocument = -1;
  int64_t m_batchFrom = 0;
  int64_t m_batchEnd = 0;
};
