/*
 * Turns a remembered search into saved XML, list XML and words, and folds it into a new request.
 * The expression stays letter-hex coded in the item and is decoded only to be described or
 * combined, then coded again before it goes into a request. A description is first tried through a
 * stylesheet and otherwise built by plain text replacement, so an expression that is no valid
 * query still gets one. The captions are fetched once per description and serve both ways.
 */
#include "service/request/search_history_item.h"

#include "common/letter_hex.h"
#include "common/xml_access.h"
#include "common/xml_escape.h"
#include "service/request/request_services.h"

namespace {

using CaptionList = std::vector<std::pair<CString, CString>>;

// The first entry with exactly this name wins. An unknown field gives the empty text, which
// DescribePlainly takes as the sign to use its general caption.
CString FieldCaption(const CaptionList& captions, const CString& field) {
  for (const auto& [name, caption] : captions) {
    if (name == field) return caption;
  }
  return {};
}

// The description through the "template.expr" stylesheet; false when the query XML does
// not load or the stylesheet is missing or fails.
bool DescribeByStylesheet(CRequestServices& services, const CString& text, const CaptionList& captions, CString* out) {
  const CString queryXml = services.QueryToExprXml(text);
  CXmlDocumentPtr doc = LoadXmlString(queryXml.view());
  if (!doc) return false;
  CXslStylesheetPtr style = services.GetTemplate(u"template.expr");
  if (!style || !style->Transform(*doc, out)) return false;
  // Line breaks go before the bracket test below, so a break at either end of the output does not
  // hide an enclosing bracket.
  out->Replace(u"\r\n", u"");
  for (const auto& [name, caption] : captions) out->Replace(u"[" + name + u"]", caption.view());
  // The length test keeps a lone bracket from counting as both ends. "(a)" has length 3, so Mid(1,
  // 1) leaves "a".
  if (out->GetLength() >= 2 && out->StartsWith(u"(") && out->EndsWith(u")")) {
    *out = out->Mid(1, out->GetLength() - 2);
  }
  return true;
}

// The description spelt out, for an expression that is not a valid query.
CString DescribePlainly(CString text, const CaptionList& captions) {
  // Blanks must be replaced first: the words put in for the operators contain blanks themselves,
  // and a later pass over blanks would expand those again.
  text.Replace(u" ", u" and ");
  text.Replace(u"+", u" and ");
  text.Replace(u"|", u" or ");
  text.Replace(u"-", u" not ");
  CString out;
  // Each round takes the text before a field mark as that field's term and cuts it off together
  // with the mark. "x[field=author]z" gives "作者(x)" and leaves "z" for the general caption after
  // the loop. A mark without its closing bracket ends the loop and stays in the remaining text.
  for (;;) {
    const int start = text.Find(u"[field=");
    if (start < 0) break;
    const int end = text.Find(u']', start);
    if (end < 1) break;
    // 7 is the length of "[field=", so the name runs from there up to the closing bracket.
    CString caption = FieldCaption(captions, text.Mid(start + 7, end - start - 7));
    if (caption.IsEmpty()) caption = u"關鍵詞";
    out.AppendFormat(u"%s(%s)", caption, text.Left(start));
    text = text.Mid(end + 1);
  }
  if (!text.IsEmpty()) out.AppendFormat(u"關鍵詞(%s)", text);
  return out;
}

}  // namespace

CSearchHistoryItem CSearchHistoryItem::FromRequest(const CServerRequest& request, int total) {
  CSearchHistoryItem item;
  item.expr = request.GetParam(u"expr");
  item.sdate = request.GetParam(u"sdate");
  item.edate = request.GetParam(u"edate");
  item.filters = request.GetFilters();
  item.total = total;
  return item;
}

CSearchHistoryItem CSearchHistoryItem::FromSavedXml(const CXmlNode& element) {
  CSearchHistoryItem item;
  if (element.IsNull()) return item;
  item.expr = element.GetAttribute(u"expr");
  item.sdate = element.GetAttribute(u"sdate");
  item.edate = element.GetAttribute(u"edate");
  item.total = GetXmlAttrInt(element, u"total");
  // Direct children alone are looked at, so a "filter" nested inside another element is passed
  // over. Repeated names stay as separate filters in document order.
  for (const CXmlNode& child : element.GetChildNodes()) {
    if (child.GetType() != XmlNodeType::kElement || child.GetName() != u"filter") continue;
    item.filters.push_back({child.GetAttribute(u"type"), child.GetAttribute(u"value")});
  }
  return item;
}

CString CSearchHistoryItem::ToSavedXml() const {
  CString content;
  for (const CRequestParam& filter : filters) {
    if (filter.name.IsEmpty()) continue;
    content.AppendFormat(u"<filter type='%s' value='%s' />", EscapeXmlAttribute(filter.name),
                         EscapeXmlAttribute(filter.value));
  }
  return FormatText(u"<item expr='%s' sdate='%s' edate='%s'  total='%d' >%s</item>", EscapeXmlAttribute(expr),
                    EscapeXmlAttribute(sdate), EscapeXmlAttribute(edate), total, content);
}

CString CSearchHistoryItem::ToListXml(int number, CRequestServices& services) const {
  // The number is widened before 1 is added, so the sum does not overflow at the largest int.
  return FormatText(u"<item no='%d' noplus='%d' expr='%s' sdate='%s' edate='%s' %s total='%d' >%s</item>", number,
                    static_cast<int64_t>(number) + 1, EscapeXmlAttribute(expr), EscapeXmlAttribute(sdate),
                    EscapeXmlAttribute(edate), FormatFilterAttributes(filters), total,
                    EscapeXmlText(Describe(services)));
}

CString CSearchHistoryItem::Describe(CRequestServices& services) const {
  CString text = DecodeLetterHex(expr.view());
  // Markup characters become their full-width forms before either way of describing sees the text,
  // so "a<b" reads "a＜b" in both.
  text.Replace(u'<', u'\uFF1C');
  text.Replace(u'>', u'\uFF1E');
  text.Replace(u'\'', u'\uFF07');
  text.Replace(u'"', u'\uFF02');
  text.Replace(u'&', u'\uFF06');
  const CaptionList captions = services.GetFieldCaptions();
  CString out;
  // Whatever a failed stylesheet run left in out is overwritten by the plain description.
  if (!DescribeByStylesheet(services, text, captions, &out)) out = DescribePlainly(text, captions);
  if (!sdate.IsEmpty() && !edate.IsEmpty()) out.AppendFormat(u"日期(從%s到%s)", sdate, edate);
  out.Trim(u" \t\r\n");
  return out;
}

bool CSearchHistoryItem::Refine(CServerRequest& request) const {
  CRequestParamList& target = request.GetFilters();
  // Filters appended here are found again by later rounds. With d=4 and d=5 in the item and no d
  // in the request, d=4 is appended and d=5 then meets a filled value and is dropped.
  for (const CRequestParam& filter : filters) {
    if (filter.value.IsEmpty()) continue;
    CRequestParam* found = nullptr;
    for (CRequestParam& pair : target) {
      if (pair.name == filter.name) {
        found = &pair;
        break;
      }
    }
    if (!found) {
      target.push_back(filter);
    } else if (found->value.IsEmpty()) {
      found->value = filter.value;
    }
  }
  // Both dates are taken together, so the range comes from one source: an empty edate of the item
  // also clears the one in the request.
  if (request.GetParam(u"sdate").IsEmpty() && !sdate.IsEmpty()) {
    request.SetParam(u"sdate", sdate);
    request.SetParam(u"edate", edate);
  }

  const CString op = request.GetParam(u"operator");
  // Brackets around each side keep its own operators together: "a|b" and "c" joined by "-" give
  // "(a|b)-(c)". Another operator, or none, leaves the request's expression as it is.
  const char16_t* format = op == u"+" ? u"(%s)+(%s)" : op == u"|" ? u"(%s)|(%s)" : op == u"-" ? u"(%s)-(%s)" : nullptr;
  if (!format) return true;
  const CString b = request.GetParam(u"expr");
  // With nothing on the item's side, "+" and "|" leave the new expression alone, while "-" still
  // has to negate it: "b" becomes "-(b)".
  if (expr.IsEmpty()) {
    if (op == u"-" && !b.IsEmpty()) {
      request.SetParam(u"expr", EncodeLetterHex(FormatText(u"-(%s)", DecodeLetterHex(b.view()))));
    }
  } else if (b.IsEmpty()) {
    request.SetParam(u"expr", expr);
  } else {
    request.SetParam(u"expr",
                     EncodeLetterHex(FormatText(format, DecodeLetterHex(expr.view()), DecodeLetterHex(b.view()))));
  }
  return true;
}
