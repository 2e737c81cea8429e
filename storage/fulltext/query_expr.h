// CQueryExpr: a node of the expression tree that the query parser builds. A tree is built
// unbound (it can then only give its XML and texts), bound once to one term source (Bind,
// SetParent, Prepare, in that order) and then asked, either at the document level (which
// documents match, and how often) or at the position level (which ranges match). The cached
// answers assume that the documents or positions asked for do not go backwards; a new search
// parses again.
//
// A node owns its children and its scopes. A bound tree holds position sources of its term
// source, so the term source must outlive it. A tree is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/cstring.h"
#include "storage/fulltext/hit_counter.h"
#include "storage/fulltext/hit_list.h"
#include "storage/fulltext/query_option.h"
#include "storage/fulltext/term_source.h"

// A document with the number of matches in it; count 0 means no count is known.
struct CDocumentCount {
  int document = -1;
  int32_t count = 0;

  bool operator==(const CDocumentCount&) const = default;
};

// The kinds of node, as Level gives them.
enum class QueryLevel : int32_t {
  kOperator = 0,  // and, or, not, unary not
  kString = 1,
  kSegment = 2,  // segments and distances
  kChar = 3,     // character, any-character and variant nodes
};

class CQueryExpr {
 public:
  CQueryExpr() = default;
  virtual ~CQueryExpr() = default;
  CQueryExpr(const CQueryExpr&) = delete;
  CQueryExpr& operator=(const CQueryExpr&) = delete;

  // The hits of this node from position from on (and, where the node honours it, below to
  // when to ≥ 0), sorted by position, each with an id drawn from counter. Empty here.
  virtual CHitList Evaluate(int32_t from, int32_t to, CHitCounter* counter);
  // Records the option (kNone is not recorded; of two fuzzy options the smaller value holds,
  // of two others of one kind the first) and passes it to the children.
  virtual void ApplyOption(const CQueryOption& option);
  // Parses the text as an option and applies it; always true.
  bool ApplyOptionText(std::u16string_view text);

  // The node as a fragment of query-expression XML; every character and tag name in it is
  // escaped. Here: the restrictions block of the node's field options, or nothing.
  virtual CString ToXml() const;
  // The query's characters without operators; empty here.
  virtual CString PlainText() const;
  // The query written out again with its operators, for logs and history; empty here.
  virtual CString DisplayText() const;
  // A compact dump of the tree for tests and diagnostics: and(x,y), or(x,y), not(x,y),
  // unot(x), dist(x,y,N); a segment as its characters with % for any character and
  // [a|b] for a variant node. Strings show their child only.
  virtual CString Describe() const = 0;

  // The smallest matching document after d, or a number above the last document when none
  // is left. A d below the last answer gives the last answer at once.
  virtual int NextDocument(int d) = 0;
  // The number of character nodes that are not any-character nodes.
  virtual int CharCount() const = 0;
  // The same document as NextDocument with the number of its matches. Here: the last pair.
  virtual CDocumentCount NextDocumentCount(int d);

  // Builds what the node needs from its options against the term source; true here.
  virtual bool Bind(CTermSource* termSource);
  // Records the parent and passes itself on to its children.
  virtual void SetParent(CQueryExpr* parent);
  // Fetches the position sources the node reads; true here.
  virtual bool Prepare(CTermSource* termSource);
  virtual QueryLevel Level() const = 0;
  // The term ids of the tag marks that the node's scopes read; empty here.
  virtual std::vector<int32_t> CollectTagCodes() const;

  const std::vector<CQueryOption>& Options() const { return m_options; }
  CQueryExpr* Parent() const { return m_parent; }

 protected:
  // The first recorded option of the kind, or null.
  const CQueryOption* FindOption(QueryOptionKind kind) const;
  // "<Restricts>" with one "<restrict value='…' />" per field option, or empty.
  CString RestrictionsXml() const;
  // Records the option by the recording rule, without passing it on.
  void RecordOption(const CQueryOption& option);

  CTermSource* m_termSource = nullptr;
  CQueryExpr* m_parent = nullptr;
  // The last document (document level) or match start (segments), -1 at first.
  int32_t m_current = -1;
  // The match count of the current document, or the length of the current match.
  int32_t m_count = 0;
  std::vector<CQueryOption> m_options;
};
