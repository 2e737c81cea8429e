/*
 * Gives expression nodes their neutral default answers and the option bookkeeping they share. An
 * option text passes from ApplyOptionText to the virtual ApplyOption, and RecordOption stores it
 * for FindOption and RestrictionsXml to read.
 */
#include "storage/fulltext/query_expr.h"

#include <algorithm>

#include "common/xml_escape.h"

CHitList CQueryExpr::Evaluate(int32_t /*from*/, int32_t /*to*/, CHitCounter* /*counter*/) { return {}; }

// Keeps one entry per kind: fuzzy=2 and then fuzzy=1 leaves 1, while a second field option is
// dropped with its text.
void CQueryExpr::RecordOption(const CQueryOption& option) {
  if (option.kind == QueryOptionKind::kNone) return;
  for (CQueryOption& held : m_options) {
    if (held.kind != option.kind) continue;
    if (option.kind == QueryOptionKind::kFuzzy) held.value = std::min(held.value, option.value);
    return;
  }
  m_options.push_back(option);
}

void CQueryExpr::ApplyOption(const CQueryOption& option) { RecordOption(option); }

bool CQueryExpr::ApplyOptionText(std::u16string_view text) {
  ApplyOption(ParseQueryOption(text));
  return true;
}

CString CQueryExpr::ToXml() const { return RestrictionsXml(); }

CString CQueryExpr::PlainText() const { return CString(); }

CString CQueryExpr::DisplayText() const { return CString(); }

CDocumentCount CQueryExpr::NextDocumentCount(int /*d*/) { return {m_current, m_count}; }

bool CQueryExpr::Bind(CTermSource* /*termSource*/) { return true; }

void CQueryExpr::SetParent(CQueryExpr* parent) { m_parent = parent; }

bool CQueryExpr::Prepare(CTermSource* /*termSource*/) { return true; }

std::vector<int32_t> CQueryExpr::CollectTagCodes() const { return {}; }

const CQueryOption* CQueryExpr::FindOption(QueryOptionKind kind) const {
  for (const CQueryOption& option : m_options) {
    // Points into m_options, so an option recorded later may leave the pointer dangling.
    if (option.kind == kind) return &option;
  }
  return nullptr;
}

CString CQueryExpr::RestrictionsXml() const {
  CString elements;
  for (const CQueryOption& option : m_options) {
    if (option.kind != QueryOptionKind::kField) continue;
    elements += u"<restrict value='";
    // The text comes from the query, so markup characters left unescaped would break the element.
    elements += EscapeXmlAttribute(option.text);
    elements += u"' />";
  }
  if (elements.IsEmpty()) return elements;
  return u"<Restricts>" + elements + u"</Restricts>";
}
