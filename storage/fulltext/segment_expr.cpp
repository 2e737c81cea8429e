#include "storage/fulltext/segment_expr.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

void CSegmentExpr::AddNode(std::unique_ptr<CCharExpr> node) { m_nodes.push_back(std::move(node)); }

int32_t CSegmentExpr::NoMatch() {
  m_current = m_limit + 1;
  m_end = m_limit + 1;
  m_currentDocument = -1;
  return m_current;
}

int32_t CSegmentExpr::NextMatch(int32_t x) {
  if (x < m_current) return m_current;
  // A segment of only any-characters matches nothing, with errors or without.
  if (m_anchor >= m_nodes.size()) return NoMatch();
  return m_fuzzyLimit >= 1 ? NextFuzzyMatch(x) : NextExactMatch(x);
}

// The term source as the fuzzy matcher sees it: the characters of a document stand from the
// position after its stored start to the second before the next document's start.
class CSegmentExpr::CFuzzyView final : public CFuzzySegment {
 public:
  explicit CFuzzyView(CSegmentExpr* segment) : m_segment(segment) {}

  int NodeCount() override { return static_cast<int>(m_segment->m_nodes.size()); }
  int FuzzyLimit() override { return m_segment->m_fuzzyLimit; }
  bool MatchesAnyCharacter(int node) override { return m_segment->m_nodes[node]->OccurrenceCount() < 0; }
  int32_t NextPos(int node, int32_t after) override { return m_segment->m_nodes[node]->NextPos(after); }
  int32_t PositionLimit() override { return m_segment->m_limit; }
  CFuzzySpan DocumentAround(int32_t position) override {
    CDocumentFinder& documents = m_segment->m_documents;
    const int document = documents.Find(position);
    const int lastDocument = documents.LastDocument();
    if (document > lastDocument) return {};
    const int32_t next = document < lastDocument ? documents.StartOf(document + 1) : m_segment->m_limit;
    const CFuzzySpan characters{documents.StartOf(document) + 1, next - 2};
    if (position < characters.first || position > characters.last) return {};
    return characters;
  }
  bool PassesScope(int32_t first, int32_t last) override {
    return !m_segment->m_scope || m_segment->m_scope->Test(first, last);
  }

 private:
  CSegmentExpr* m_segment;
};

int32_t CSegmentExpr::NextFuzzyMatch(int32_t x) {
  if (x >= m_limit) return NoMatch();
  CFuzzyView view(this);
  const CFuzzyMatch match = m_fuzzy.NextMatch(&view, x);
  if (match.start >= m_limit) return NoMatch();
  m_current = match.start;
  m_end = match.end;
  m_count = match.end - match.start + 1;
  return match.start;
}

int32_t CSegmentExpr::FirstPositionOf(size_t j, int32_t target) {
  return m_seekers.empty() ? m_nodes[j]->NextPos(target - 1) : m_seekers[j].Seek(target, m_limit + 1);
}

int64_t CSegmentExpr::NextCheckedStart(int64_t from) {
  const int32_t anchor = static_cast<int32_t>(m_anchor);
  for (;;) {
    if (from + anchor >= m_limit) return m_limit;
    const int64_t start = int64_t{FirstPositionOf(m_anchor, static_cast<int32_t>(from + anchor))} - anchor;
    if (start + anchor >= m_limit) return m_limit;
    bool aligned = true;
    // The other nodes, rarest first, so that a misplaced one is found early.
    for (size_t k = 1; k < m_checkOrder.size(); ++k) {
      const size_t j = m_checkOrder[k];
      const int64_t required = start + static_cast<int64_t>(j);
      if (required >= m_limit) return m_limit;
      const int32_t position = FirstPositionOf(j, static_cast<int32_t>(required));
      // Node j has no position left at or after the one it needs: nothing can match now.
      if (position >= m_limit) return m_limit;
      if (position != required) {
        // The next candidate puts node j's required position at its position.
        from = int64_t{position} - static_cast<int64_t>(j);
        aligned = false;
        break;
      }
    }
    if (aligned) return start;
  }
}

size_t CSegmentExpr::NextBatchedCandidate(int64_t from) {
  for (;;) {
    if (from < m_batchFrom || from >= m_batchEnd) FillBatch(from);
    if (m_batchNext > 0 && m_batch[m_batchNext - 1] >= from) m_batchNext = 0;
    while (m_batchNext < m_batch.size() && m_batch[m_batchNext] < from) ++m_batchNext;
    if (m_batchNext < m_batch.size()) return m_batchNext++;
    if (m_batchEnd > m_limit) return kNoCandidate;
    from = m_batchEnd;
  }
}

int32_t CSegmentExpr::NextCandidateAfterDocument(int d) {
  for (;;) {
    const size_t i = NextInBatchAfter(d);
    if (i < m_batch.size()) return TakeCandidate(i);
    if (m_batchEnd > m_limit) return NoMatch();
    FillBatch(m_batchEnd);
  }
}

void CSegmentExpr::FillBatch(int64_t from) {
  // Enough candidates that the checks overlap their misses and that each batch's fixed work (the
  // walk's and each check's set-up, the documents' look-up) is shared by many, while the batch
  // and its documents stay well inside the first-level cache. A search walking on from the last
  // batch takes a whole batch; one that leapt ahead (an and seeking the document its other side
  // holds) may leap again soon, and takes a few, so that it pays little for the rest.
  constexpr size_t kBatchSize = 512;
  constexpr size_t kLeapBatchSize = 16;
  const size_t size = from == m_batchEnd ? kBatchSize : kLeapBatchSize;
  m_batch.clear();
  m_batchNext = 0;
  m_batchFrom = from;
  m_batchEnd = from;
  const size_t second = m_checkOrder[1];
  // Nodes of several arrays (variant forms) give their candidates a stretch of positions at a
  // time, often far fewer than asked for: stretches are taken until the batch is full.
  while (m_batch.size() < size && m_batchEnd <= m_limit) {
    const auto collect = m_secondByBits ? &CPositionSeeker::CollectBitStarts : &CPositionSeeker::CollectCommonStarts;
    m_batchEnd = collect(&m_seekers[m_anchor], static_cast<int32_t>(m_anchor), &m_seekers[second],
                         static_cast<int32_t>(second), m_batchEnd, m_limit + 1, size, &m_batch);
  }
  // The other nodes, rarest first, each over the whole batch, until none is left: a long
  // segment's later nodes are not visited for every batch.
  for (size_t k = 2; k < m_checkOrder.size() && !m_batch.empty(); ++k) {
    const size_t j = m_checkOrder[k];
    m_batch.resize(m_seekers[j].KeepHeld(m_batch.data(), m_batch.size(), static_cast<int32_t>(j), m_limit));
  }
  // Only the candidates on the characters of one document are kept, each with that document.
  if (m_batchDocuments.size() < m_batch.size()) m_batchDocuments.resize(m_batch.size());
  const int32_t length = static_cast<int32_t>(m_nodes.size());
  m_batch.resize(m_termSource->KeepInDocuments(m_batch.data(), m_batch.size(), length, m_batchDocuments.data()));
}

int32_t CSegmentExpr::NextExactMatch(int32_t x) {
  const int32_t n = static_cast<int32_t>(m_nodes.size());
  int64_t from = int64_t{x} + 1;
  if (m_batched) {
    for (;;) {
      const size_t i = NextBatchedCandidate(from);
      if (i == kNoCandidate) return NoMatch();
      if (!m_scope || m_scope->Test(m_batch[i], m_batch[i] + n - 1)) return TakeCandidate(i);
      from = int64_t{m_batch[i]} + 1;
    }
  }
  for (;;) {
    const int64_t start = NextCheckedStart(from);
    if (start + static_cast<int64_t>(m_anchor) >= m_limit) return NoMatch();
    const int32_t first = static_cast<int32_t>(start);
    const int32_t end = first + n - 1;
    if (m_documents.HoldsSpan(first, end) && (!m_scope || m_scope->Test(first, end))) {
      m_current = first;
      m_end = end;
      m_count = n;
      return first;
    }
    from = start + 1;
  }
}

int32_t CSegmentExpr::NextMatchPassing(int32_t x, CScope* scope) {
  int32_t m = NextMatch(x);
  // A match that fails the scope is passed over; one starting right after it may pass.
  while (m < m_limit && scope && !scope->Test(m, m_end)) m = NextMatch(m);
  return m;
}

int32_t CSegmentExpr::FirstMatchAfterDocument(int d, CScope* scope) {
  return WalksBatchAfter(d, scope) ? NextCandidateAfterDocument(d)
                                   : NextMatchPassing(m_documents.StartOf(d + 1), scope);
}

int CSegmentExpr::DocumentOfCurrent() {
  return m_currentDocument >= 0 ? m_currentDocument : m_documents.Find(m_current);
}

int CSegmentExpr::SeekDocumentAfter(int d, CScope* scope) {
  const int last = m_documents.LastDocument();
  if (d >= last) return d + 1;
  if (FirstMatchAfterDocument(d, scope) >= m_limit) return last + 1;
  return DocumentOfCurrent();
}

CDocumentCount CSegmentExpr::CountInDocumentAfter(int d, CScope* scope) {
  const int last = m_documents.LastDocument();
  if (d >= last) return {d + 1, 0};
  if (FirstMatchAfterDocument(d, scope) >= m_limit) return {last + 1, 0};
  const int document = DocumentOfCurrent();
  int32_t count = 1;
  while (NextMatchPassing(m_end, scope) < m_limit && DocumentOfCurrent() == document) ++count;
  return {document, count};
}

int CSegmentExpr::NextDocument(int d) { return FirstDocumentAfter(d, nullptr); }

CHitList CSegmentExpr::Evaluate(int32_t from, int32_t to, CHitCounter* counter) {
  CHitList hits;
  int32_t m = NextMatch(from);
  while (m < m_limit && (to < 0 || m < to)) {
    hits.push_back({counter->Next(), m, m_end - m + 1});
    m = NextMatch(m_end);
  }
  return hits;
}

void CSegmentExpr::ApplyOption(const CQueryOption& option) {
  RecordOption(option);
  for (auto& node : m_nodes) node->ApplyOption(option);
}

CString CSegmentExpr::ToXml() const {
  CString xml(u"\r\n<SegmentExpr>\r\n\t<Child>");
  for (const auto& node : m_nodes) xml += node->ToXml();
  return xml + u"\t</Child>\t</SegmentExpr>";
}

CString CSegmentExpr::PlainText() const {
  CString text;
  for (const auto& node : m_nodes) text += node->PlainText();
  return text;
}

CString CSegmentExpr::DisplayText() const {
  CString text;
  for (const auto& node : m_nodes) text += node->DisplayText();
  return text;
}

CString CSegmentExpr::Describe() const {
  CString text;
  for (const auto& node : m_nodes) text += node->Describe();
  return text;
}

int CSegmentExpr::CharCount() const {
  int count = 0;
  for (const auto& node : m_nodes) count += node->CharCount();
  return count;
}

bool CSegmentExpr::Bind(CTermSource* termSource) {
  if (!termSource) return false;
  const int32_t n = static_cast<int32_t>(m_nodes.size());
  const CQueryOption* fuzzy = FindOption(QueryOptionKind::kFuzzy);
  m_fuzzyLimit = fuzzy ? ClampFuzzyLimit(fuzzy->value, n) : 0;
  m_scope = MakeOptionScope(m_options);
  BindVariants(termSource);
  for (auto& node : m_nodes) node->Bind(termSource);
  return true;
}

void CSegmentExpr::BindVariants(CTermSource* termSource) {
  const int32_t mask = VariantMaskOf(m_options);
  // By code, the variants present (at most two counted) and the last one found: a long segment
  // repeats its characters, and each is looked up once.
  struct CPresent {
    int count = 0;
    int32_t code = 0;
  };
  std::unordered_map<int32_t, CPresent> presentOfCode;
  for (auto& node : m_nodes) {
    if (node->OccurrenceCount() < 0) continue;  // an any-character
    auto [found, added] = presentOfCode.try_emplace(node->Code());
    if (added) {
      const std::vector<int32_t> codes = ListVariantCodes(termSource, node->Code(), mask);
      for (auto it = codes.rbegin(); it != codes.rend() && found->second.count < 2; ++it) {
        if (termSource->GetTermSize(*it) > 0) found->second = {found->second.count + 1, *it};
      }
    }
    const int present = found->second.count;
    const int32_t presentCode = found->second.code;
    if (present >= 2) {
      auto variant = std::make_unique<CVariantExpr>(node->Code(), mask);
      for (const CQueryOption& option : m_options) variant->ApplyOption(option);
      node = std::move(variant);
    } else if (present == 1 && presentCode != node->Code()) {
      node->SetCode(presentCode);
    }
  }
}

void CSegmentExpr::SetParent(CQueryExpr* parent) {
  CQueryExpr::SetParent(parent);
  for (auto& node : m_nodes) node->SetParent(this);
}

bool CSegmentExpr::Prepare(CTermSource* termSource) {
  m_termSource = termSource;
  for (auto& node : m_nodes) node->Prepare(termSource);
  m_limit = termSource->GetEndPosition();
  m_documents.Reset(termSource);
  if (m_scope) {
    m_scope->Prepare(termSource);
    if (m_scope->IsEmpty()) m_scope.reset();
  }
  m_fuzzyLimit = ClampFuzzyLimit(m_fuzzyLimit, static_cast<int>(m_nodes.size()));
  // The fuzzy matcher asks nodes for positions below where they stand, and nodes of one
  // character stand in any order there (swaps, missing characters): no node may take up
  // another's place.
  const bool fuzzy = m_fuzzyLimit >= 1;
  for (auto& node : m_nodes) node->AnswerExactly(fuzzy);
  if (!fuzzy) LinkSameCharacters();
  SetCheckOrder();
  m_seekers.clear();
  m_batch.clear();
  m_batchNext = 0;
  m_batchFrom = 0;
  m_batchEnd = 0;
  m_currentDocument = -1;
  if (!fuzzy) PrepareSeekers();
  m_batched = !m_seekers.empty() && m_checkOrder.size() >= 2;
  return true;
}

void CSegmentExpr::PrepareSeekers() {
  m_secondByBits = false;
  std::vector<CPositionSeeker> seekers(m_nodes.size());
  std::vector<CPositionArray> arrays;
  std::vector<bool> checked(m_nodes.size());
  for (size_t j : m_checkOrder) checked[j] = true;
  // In the nodes' order, not the check order: a long segment's nodes are then read as they lie
  // in memory, not at random.
  for (size_t j = 0; j < m_nodes.size(); ++j) {
    if (!checked[j]) continue;
    arrays.clear();
    if (!m_nodes[j]->CollectPositionArrays(&arrays)) return;
    // The candidate step walks the anchor's arrays, which a seek through bits would leave where
    // they stood; every other node is sought in, walked from where it stands, or read by its bits.
    if (j == m_anchor) {
      seekers[j].Reset(arrays);
    } else {
      seekers[j].Reset(arrays, m_nodes[j]->PositionBitmap());
    }
  }
  m_seekers = std::move(seekers);
  // A node with bits (a punctuation mark, say) can check each of the anchor's positions by one
  // bit. That reads a line of the bits for each position, where the walk of the anchor against
  // the second checked node's array reads the two arrays through: the bits pay (and become the
  // second) where that array is so much longer that it is probed, not walked.
  constexpr size_t kBitsOverWalk = 16;
  // With no node found there is no anchor (m_anchor is past the nodes).
  if (m_checkOrder.size() < 2) return;
  const CPositionSeeker& anchor = m_seekers[m_anchor];
  if (anchor.ArrayCount() != 1 || m_seekers[m_checkOrder[1]].Size() < kBitsOverWalk * anchor.Size()) return;
  const auto bits =
      std::find_if(m_checkOrder.begin() + 1, m_checkOrder.end(), [&](size_t j) { return m_seekers[j].HasBitmap(); });
  m_secondByBits = bits != m_checkOrder.end();
  if (m_secondByBits) std::rotate(m_checkOrder.begin() + 1, bits, bits + 1);
}

void CSegmentExpr::SetCheckOrder() {
  m_checkOrder.clear();
  std::vector<int32_t> counts;
  for (size_t i = 0; i < m_nodes.size(); ++i) {
    counts.push_back(m_nodes[i]->OccurrenceCount());
    if (counts.back() >= 0) m_checkOrder.push_back(i);
  }
  // Of nodes equally rare, the earlier comes first: it hands its position on to later nodes of
  // its character.
  std::stable_sort(m_checkOrder.begin(), m_checkOrder.end(), [&](size_t a, size_t b) { return counts[a] < counts[b]; });
  m_anchor = m_checkOrder.empty() ? m_nodes.size() : m_checkOrder.front();
}

void CSegmentExpr::LinkSameCharacters() {
  std::unordered_map<int32_t, CCharExpr*> nextOfCode;
  for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it) {
    CCharExpr* node = it->get();
    auto found = nextOfCode.find(node->Code());
    if (found != nextOfCode.end()) node->LinkSame(found->second);
    nextOfCode[node->Code()] = node;
  }
}

std::vector<int32_t> CSegmentExpr::CollectTagCodes() const {
  return m_scope ? m_scope->CollectTagCodes() : std::vector<int32_t>{};
}
