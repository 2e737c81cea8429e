/*
 * Replaces the server's fixed name right after the first kClassNameStart with its interface text.
 * Html without the mark or a known name comes back unchanged.
 */
#include "ui/results/result_heading.h"

#include "common/xml_escape.h"
#include "ui/platform/ui_text.h"

namespace {

constexpr char16_t kAllBooks[] = u"全部圖書";
constexpr char16_t kBookPrefix[] = u"圖書:";

}  // namespace

CString ShowClassNameInLanguage(const CString& html, const CUiTexts& texts) {
  const CString start(kClassNameStart);
  const int at = html.Find(start.view());
  if (at < 0) return html;
  const int name = at + start.GetLength();
  const CString rest = html.Mid(name);
  // "全部圖書" only as the whole name, "圖書:" before a title.
  const CString allBooks = CString(kAllBooks) + u"</b>";
  const CString wire = rest.StartsWith(allBooks.view()) ? CString(kAllBooks)
                       : rest.StartsWith(kBookPrefix)   ? CString(kBookPrefix)
                                                        : CString();
  if (wire.IsEmpty()) return html;
  // The interface text is plain and enters markup, so it is escaped. Only the wire name is skipped
  // in rest, which keeps a book's title.
  return html.Left(name) + EscapeXmlText(texts.GetShownText(wire).view()) + rest.Mid(wire.GetLength());
}
