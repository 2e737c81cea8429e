/*
 * Finds a query string's hits and documents by driving the child segment and filtering its matches
 * through a scope. Options recorded by ApplyOption become the scope in Bind, and Prepare readies
 * or drops it, so these run in that order before a search. Evaluate tests positions itself, while
 * the document calls hand the scope to the child and keep their last answer in m_current and
 * m_count.
 */
#include "storage/fulltext/string_expr.h"

#include <utility>

CStringExpr::CStringExpr(std::unique_ptr<CSegmentExpr> child) : m_child(std::move(child)) {}

CHitList CStringExpr::Evaluate(int32_t from, int32_t /*to*/, CHitCounter* counter) {
  CHitList hits;
  const int32_t limit = m_child->PositionLimit();
  int32_t m = m_child->NextMatch(from);
  while (m < limit) {
    const int32_t end = m_child->CurrentEnd();
    if (!m_scope || m_scope->Test(m, end)) {
      hits.push_back({counter->Next(), m, end - m + 1});
      // Seeking past the end keeps hits from overlapping: after a hit on 3 to 5 the next starts at
      // 6 or later.
      m = m_child->NextMatch(end);
    } else {
      // A later match may start right after this one.
      m = m_child->NextMatch(m);
    }
  }
  return hits;
}

void CStringExpr::ApplyOption(const CQueryOption& option) {
  RecordOption(option);
  m_child->ApplyOption(option);
}

CString CStringExpr::ToXml() const {
  return u"\r\n<StringExpr>\r\n" + RestrictionsXml() + u"\t<Child>" + m_child->ToXml() + u"\t</Child>" +
         u"\t</StringExpr>";
}

int CStringExpr::NextDocument(int d) {
  if (d < m_current) return m_current;
  m_current = m_child->FirstDocumentAfter(d, m_scope.get());
  // Zero marks the count as unknown: if NextDocument(4) gave 7, NextDocumentCount(4) goes on with
  // d = 6 to count document 7.
  m_count = 0;
  return m_current;
}

CDocumentCount CStringExpr::NextDocumentCount(int d) {
  if (d < m_current) {
    if (m_count > 0) return {m_current, m_count};
    // The last answer came without its count: count it again from just before it.
    d = m_current - 1;
  }
  const CDocumentCount answer = m_child->CountInDocumentAfter(d, m_scope.get());
  m_current = answer.document;
  m_count = answer.count;
  return answer;
}

bool CStringExpr::Bind(CTermSource* termSource) {
  m_scope = MakeOptionScope(m_options);
  return m_child->Bind(termSource);
}

void CStringExpr::SetParent(CQueryExpr* parent) {
  CQueryExpr::SetParent(parent);
  m_child->SetParent(this);
}

bool CStringExpr::Prepare(CTermSource* termSource) {
  m_termSource = termSource;
  const bool prepared = m_child->Prepare(termSource);
  if (m_scope) {
    m_scope->Prepare(termSource);
    if (m_scope->IsEmpty()) m_scope.reset();
  }
  return prepared;
}

std::vector<int32_t> CStringExpr::CollectTagCodes() const {
  std::vector<int32_t> codes = m_child->CollectTagCodes();
  if (m_scope) AppendTagCodes(&codes, m_scope->CollectTagCodes());
  return codes;
}
