/*
 * Turns a search condition into its text forms: the XML record, the two request expressions, and
 * the labelled lines shown to the user. The expression builders put each text in parentheses and
 * add bracketed markers after it, while the display builders take their labels from CUiTexts. The
 * XML form can be read back. The two match display bits travel in the XML but reach neither
 * expression.
 */
#include "ui/search/search_condition.h"

#include "common/number_text.h"
#include "common/xml_access.h"
#include "common/xml_escape.h"
#include "ui/platform/ui_text.h"

namespace {

constexpr char16_t kOpen = u'≮';
constexpr char16_t kClose = u'≯';

// Marker(u"variant", u"5") gives ≮variant=5≯.
CString Marker(std::u16string_view name, const CString& value) {
  return CString(kOpen) + CString(name) + u"=" + value + CString(kClose);
}

// One catalogue clause, joined to what is there by " + ".
void AppendClause(const CString& text, std::u16string_view field, CString* expression) {
  // Skipping empty texts here lets the caller pass every field without testing it first.
  if (text.IsEmpty()) return;
  // The joiner depends on what is already there, not on which field this is, so the first field
  // that has text gets none in front.
  if (!expression->IsEmpty()) *expression += u" + ";
  *expression += u"(" + text + u")" + Marker(u"field", CString(field));
}

// One "[label]:value" part, joined to what is there by separator.
void AppendLabelled(const CString& label, const CString& value, std::u16string_view separator, CString* text) {
  if (value.IsEmpty()) return;
  if (!text->IsEmpty()) *text += separator;
  *text += FormatText(u"[%s]:%s", label, value);
}

// Sets *field from the text of the first node of xpath, when there is one.
void ReadNode(CXmlDocument& document, std::u16string_view xpath, CString* field) {
  const CXmlNode node = document.SelectSingleNode(xpath);
  // A missing node keeps the old text, while a node that is there but empty clears it.
  if (node) *field = node.GetText();
}

}  // namespace

CString CSearchCondition::ToXml() const {
  // The texts may hold & or <, which would break the markup if written unescaped; the option
  // number needs no escaping.
  return FormatText(
      u"<search option='%d'><title>%s</title><creator>%s</creator><abstract>%s</abstract>"
      u"<keyword>%s</keyword></search>",
      m_options, EscapeXmlText(m_title), EscapeXmlText(m_creator), EscapeXmlText(m_abstract), EscapeXmlText(m_keyword));
}

bool CSearchCondition::FromXml(const CString& text) {
  const CXmlDocumentPtr document = LoadXmlString(text.view());
  // Parsing finishes before the first assignment, which is why a failure leaves the condition
  // whole.
  if (!document) return false;
  m_options = GetXmlAttrInt(document->GetDocumentElement(), u"option");
  ReadNode(*document, u"//title", &m_title);
  ReadNode(*document, u"//creator", &m_creator);
  ReadNode(*document, u"//abstract", &m_abstract);
  ReadNode(*document, u"//keyword", &m_keyword);
  return true;
}

CString CSearchCondition::BuildBibliographicExpression() const {
  CString expression;
  AppendClause(m_title, u"title", &expression);
  AppendClause(m_creator, u"creator", &expression);
  AppendClause(m_abstract, u"description", &expression);
  // The marker follows the last clause without a joiner and is never sent alone. Options 2 and
  // mask 5 with only the title x give (x)≮field=title≯≮variant=5≯.
  if (!expression.IsEmpty() && (m_options & kApplyVariants)) expression += Marker(u"variant", IntToText(m_variantMask));
  return expression;
}

CString CSearchCondition::BuildFulltextExpression() const {
  if (m_keyword.IsEmpty()) return CString();
  CString expression = u"(" + m_keyword + u")";
  // Both bits are compared together: 4 gives big, 8 gives small, and 12, like 0, equals neither
  // constant and adds no field marker.
  const int scope = m_options & (kBodyOnly | kNotesOnly);
  if (scope == kBodyOnly) expression += Marker(u"field", u"big");
  if (scope == kNotesOnly) expression += Marker(u"field", u"small");
  if (m_options & kFuzzy) expression += Marker(u"fuzzy", u"1");
  // The option bit alone decides, so a mask of 0 is still written, as ≮variant=0≯.
  if (m_options & kApplyVariants) expression += Marker(u"variant", IntToText(m_variantMask));
  if (!m_version.IsEmpty()) expression += Marker(u"version", m_version);
  return expression;
}

void CSearchCondition::Clear() {
  m_title.Empty();
  m_creator.Empty();
  m_abstract.Empty();
  m_keyword.Empty();
}

CString CSearchCondition::GetDisplayText(const CUiTexts& texts) const {
  CString text;
  if (!m_keyword.IsEmpty()) {
    // The text is still empty at this point, so the separator is not used.
    AppendLabelled(texts.GetUiTextById(1200001), m_keyword, u"", &text);
    return text;
  }
  AppendLabelled(texts.GetUiText(u"题名"), m_title, u",", &text);
  AppendLabelled(texts.GetUiText(u"作者"), m_creator, u",", &text);
  AppendLabelled(texts.GetUiText(u"简介"), m_abstract, u",", &text);
  return text;
}

CString CSearchCondition::GetFilterText(const CUiTexts& texts) const {
  CString text;
  if (!m_title.IsEmpty()) text += FormatText(u"[%s]:%s\r\n", texts.GetUiText(u"题名"), m_title);
  if (!m_creator.IsEmpty()) text += FormatText(u"[%s]:%s\r\n", texts.GetUiText(u"作者"), m_creator);
  return text;
}

CString CSearchCondition::GetOptionText(int bit, int codePage) {
  struct Labels {
    int bit;
    const char16_t* simplified;
    const char16_t* japanese;
    const char16_t* traditional;
  };
  static constexpr Labels kLabels[] = {
      {kFuzzy, u"模糊检索", u"曖昧検索", u"模糊檢索"},
      // 漢字 as in the catalogue dialog, not 漢子.
      {kApplyVariants, u"应用汉字关联", u"異体字関連付け", u"應用漢字關聯"},
      {kBodyOnly, u"在正文中检索", u"正文の中から検索", u"在正文中檢索"},
      {kNotesOnly, u"在注文中检索", u"注釈の中から検索", u"在註文中檢索"},
      {kMatchCount, u"显示匹配数", u"匹配数の表示", u"顯示匹配數"},
      {kMatchContext, u"显示匹配上下文", u"匹配の前後文の表示", u"顯示匹配上下文"},
  };
  for (const Labels& labels : kLabels) {
    // Equality, not a bit test: a combined value such as 3 matches no row and falls through to the
    // empty text.
    if (labels.bit != bit) continue;
    if (codePage == 936) return labels.simplified;
    if (codePage == 932) return labels.japanese;
    return labels.traditional;
  }
  return CString();
}
