/*
 * Evaluates boolean nodes of a query tree by stepping through document numbers and merging the
 * hits of their operands. Set-up calls (options, parents, binding, preparing) go down the tree
 * first. NextDocument(d) then gives the next matching document after d, and NextDocumentCount adds
 * its hit count. Both keep their last answer in m_current and m_count and repeat it while d lies
 * below m_current, so d must not go backwards during a search. A result past the last document
 * means there are no more.
 */
#include "storage/fulltext/operator_expr.h"

#include <algorithm>
#include <utility>

#include "storage/fulltext/hit_list_merge.h"
#include "storage/fulltext/search_scope.h"

// Takes ownership of both operands. Neither may be null, since the other methods follow them
// unchecked.
COperatorExpr::COperatorExpr(std::unique_ptr<CQueryExpr> left, std::unique_ptr<CQueryExpr> right)
    : m_left(std::move(left)), m_right(std::move(right)) {}

void COperatorExpr::ApplyOption(const CQueryOption& option) {
  RecordOption(option);
  m_left->ApplyOption(option);
  m_right->ApplyOption(option);
}

CString COperatorExpr::ToXml() const {
  const CString name(XmlName());
  return u"\r\n<" + name + u">\r\n" + RestrictionsXml() + u"\t<LeftChild>" + m_left->ToXml() + u"\t</LeftChild>" +
         u"\t<RightChild>" + m_right->ToXml() + u"\t</RightChild>" + u"\t</" + name + u">";
}

CString COperatorExpr::DisplayText() const {
  return u"(" + m_left->DisplayText() + DisplayWord() + m_right->DisplayText() + u")";
}

CString COperatorExpr::Describe() const {
  return FormatText(u"%s(%s,%s)", DumpName(), m_left->Describe(), m_right->Describe());
}

bool COperatorExpr::Bind(CTermSource* termSource) {
  // Both results are taken before they are combined: a direct && would leave the right operand
  // unbound when the left one fails.
  const bool left = m_left->Bind(termSource);
  const bool right = m_right->Bind(termSource);
  return left && right;
}

void COperatorExpr::SetParent(CQueryExpr* parent) {
  CQueryExpr::SetParent(parent);
  m_left->SetParent(this);
  m_right->SetParent(this);
}

bool COperatorExpr::Prepare(CTermSource* termSource) {
  m_termSource = termSource;
  const bool left = m_left->Prepare(termSource);
  const bool right = m_right->Prepare(termSource);
  return left && right;
}

std::vector<int32_t> COperatorExpr::CollectTagCodes() const {
  std::vector<int32_t> codes = m_left->CollectTagCodes();
  AppendTagCodes(&codes, m_right->CollectTagCodes());
  return codes;
}

// Leapfrogs the operands: whichever is behind jumps to its first document at or after the other's.
// With left 2, 5, 9 and right 5, 9, a call with d = 0 goes from x = 2, y = 5 to x = 5 and returns
// 5.
int CAndExpr::NextDocument(int d) {
  if (d < m_current) return m_current;
  const int last = LastDocument();
  int x = m_left->NextDocument(d);
  int y = m_right->NextDocument(std::max(x - 1, d));
  // Up to and including the last document, which the loop must still be able to agree on.
  while (x != y && x <= last && y <= last) {
    if (x < y) {
      x = m_left->NextDocument(y - 1);
    } else {
      y = m_right->NextDocument(x - 1);
    }
  }
  m_current = x == y ? x : last + 1;
  // Zero marks the count as not yet known, so NextDocumentCount works it out for this document.
  m_count = 0;
  return m_current;
}

CDocumentCount CAndExpr::NextDocumentCount(int d) {
  if (d < m_current && m_count > 0) return {m_current, m_count};
  const int document = NextDocument(d);
  if (document > LastDocument()) return {document, 0};
  // Asking from document - 1 makes each operand name the agreed document again, now with its
  // count.
  m_count = m_left->NextDocumentCount(document - 1).count + m_right->NextDocumentCount(document - 1).count;
  return {m_current, m_count};
}

CHitList COperatorExpr::Evaluate(int32_t from, int32_t to, CHitCounter* counter) {
  // The left operand first, so that its hits take the lower ids.
  const CHitList left = m_left->Evaluate(from, to, counter);
  return MergeHitLists(left, m_right->Evaluate(from, to, counter));
}

int COrExpr::NextDocument(int d) {
  if (d < m_current) return m_current;
  // The operand that is ahead keeps its document and offers it again on a later call.
  m_current = std::min(m_left->NextDocument(d), m_right->NextDocument(d));
  m_count = 0;
  return m_current;
}

CDocumentCount COrExpr::NextDocumentCount(int d) {
  if (d < m_current && m_count > 0) return {m_current, m_count};
  const CDocumentCount left = m_left->NextDocumentCount(d);
  const CDocumentCount right = m_right->NextDocumentCount(d);
  // Left {5, 2} and right {5, 3} give {5, 5}; with right {8, 1} the answer is {5, 2}.
  CDocumentCount answer = left.document < right.document ? left : right;
  if (left.document == right.document) answer.count = left.count + right.count;
  m_current = answer.document;
  m_count = answer.count;
  return answer;
}

CHitList CNotExpr::Evaluate(int32_t from, int32_t to, CHitCounter* counter) {
  // Exclusion works on whole documents in NextDocument, so the right operand adds no hits.
  return m_left->Evaluate(from, to, counter);
}

int CNotExpr::NextDocument(int d) {
  if (d < m_current) return m_current;
  const int last = LastDocument();
  int x = m_left->NextDocument(d);
  // The right operand's next document at or after x is x exactly when x is excluded.
  while (x <= last && m_right->NextDocument(x - 1) == x) x = m_left->NextDocument(x);
  m_current = x;
  m_count = 0;
  return m_current;
}

CDocumentCount CNotExpr::NextDocumentCount(int d) {
  if (d < m_current && m_count > 0) return {m_current, m_count};
  const int document = NextDocument(d);
  if (document > LastDocument()) return {document, 0};
  m_count = m_left->NextDocumentCount(document - 1).count;
  return {m_current, m_count};
}

CUnaryNotExpr::CUnaryNotExpr(std::unique_ptr<CQueryExpr> child) : m_child(std::move(child)) {}

void CUnaryNotExpr::ApplyOption(const CQueryOption& option) {
  RecordOption(option);
  m_child->ApplyOption(option);
}

CString CUnaryNotExpr::ToXml() const {
  return u"<UnaryNotExpr>\r\n" + RestrictionsXml() + u"<Child>" + m_child->ToXml() + u"</Child>" + u"</UnaryNotExpr>";
}

CString CUnaryNotExpr::Describe() const { return u"unot(" + m_child->Describe() + u")"; }

// Looks for the first gap in the child's documents after d. With child documents 3 and 4, d = 2
// gives 5. Prepare must have run, as the last document comes from m_termSource.
int CUnaryNotExpr::NextDocument(int d) {
  if (d < m_current) return m_current;
  const int last = m_termSource->GetLastDocument();
  int i = d + 1;
  int next = m_child->NextDocument(d);
  while (i <= last && next == i) {
    ++i;
    next = m_child->NextDocument(i - 1);
  }
  m_current = i;
  m_count = 0;
  return m_current;
}

void CUnaryNotExpr::SetParent(CQueryExpr* parent) {
  CQueryExpr::SetParent(parent);
  m_child->SetParent(this);
}

bool CUnaryNotExpr::Prepare(CTermSource* termSource) {
  m_termSource = termSource;
  return m_child->Prepare(termSource);
}
