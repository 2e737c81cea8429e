/*
 * Fetches result pages as HTML fragments and shows them inside the shell page. Each public request
 * goes through Show, which reports a failure in a message box or inserts the font name and passes
 * the fragment to SetResultHtml. The fragment is kept without tick marks or a translated heading;
 * both are applied anew at each drawing, so RefreshSelection needs no new request. Nothing is
 * drawn until OnInitialUpdate has loaded the shell.
 */
#include "ui/results/search_result_view.h"

#include <QPagedPaintDevice>
#include <QScrollBar>

#include "common/error_text.h"
#include "common/status_codes.h"
#include "platform/gui/pdf_text_map.h"
#include "service/client/data_source.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/qt_text.h"
#include "ui/platform/ui_text.h"
#include "ui/results/html_pane.h"
#include "ui/results/result_heading.h"
#include "ui/results/result_links.h"

namespace {

constexpr char16_t kFontPlaceholder[] = u"[ORVI.FONT]";
// Tick links are found by this exact text, so a link written with another spacing or attribute
// order is left as it is.
constexpr char16_t kTickStart[] = u"<a class=\"tick\" href=\"SELECT://";
constexpr char16_t kTickEnd[] = u"/\">\u2610</a>";
constexpr char16_t kUntickStart[] = u"<a class=\"tick\" href=\"DSELECT://";
constexpr char16_t kUntickEnd[] = u"/\">\u2611</a>";

// A face name keeps letters, digits, CJK and " -_."; anything that could end an attribute, a
// CSS value or a tag goes.
CString SafeFontName(const CString& name) {
  CString safe;
  for (const char16_t unit : name.view()) {
    const bool ascii = unit < 0x80;
    const bool plain = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                       (unit >= u'0' && unit <= u'9') || unit == u' ' || unit == u'-' || unit == u'_' || unit == u'.';
    // Beyond ASCII, units from 0xA0 up are kept and the control range 0x80 to 0x9F is dropped. The
    // name Arial";} becomes Arial.
    if (ascii ? plain : unit >= 0xA0) safe += unit;
  }
  return safe;
}

// The text of an attribute value as the stylesheet escaped it.
CString UnescapeAttribute(CString text) {
  text.Replace(u"&quot;", u"\"");
  text.Replace(u"&apos;", u"'");
  text.Replace(u"&#39;", u"'");
  text.Replace(u"&lt;", u"<");
  text.Replace(u"&gt;", u">");
  // The ampersand comes last, so that "&amp;lt;" ends as the text "&lt;" and is not unescaped a
  // second time to "<".
  text.Replace(u"&amp;", u"&");
  return text;
}

}  // namespace

CString InsertFontName(const CString& html, const CString& fontName) {
  CString result = html;
  result.Replace(kFontPlaceholder, SafeFontName(fontName).view());
  return result;
}

// Copies the fragment piece by piece: the text between links unchanged, and each tick link either
// swapped for its untick form or copied whole. "from" is the first position not yet copied.
CString MarkSelectedDois(const CString& html, const std::vector<CString>& selected) {
  if (selected.empty()) return html;
  const CString tickStart(kTickStart);
  const CString tickEnd(kTickEnd);
  CString result;
  int from = 0;
  for (int at = html.Find(tickStart.view()); at >= 0; at = html.Find(tickStart.view(), from)) {
    const int doiStart = at + tickStart.GetLength();
    const int end = html.Find(tickEnd.view(), doiStart);
    // A link with no end marker stops the scan, and the final return copies the rest unchanged.
    if (end < 0) break;
    const CString doi = html.Mid(doiStart, end - doiStart);
    result += html.Mid(from, at - from);
    // A raw quote means the attribute ended before the marker that was found, so the text is not
    // one DOI and is copied as it stands. The comparison uses the unescaped DOI, but the new link
    // repeats the escaped form, which keeps the HTML valid.
    if (doi.Find(u'"') < 0 && IsSelectedDoi(selected, UnescapeAttribute(doi))) {
      result += kUntickStart + doi + kUntickEnd;
    } else {
      result += html.Mid(at, end + tickEnd.GetLength() - at);
    }
    from = end + tickEnd.GetLength();
  }
  return result + html.Mid(from);
}

CSearchResultView3::CSearchResultView3(CResultViewHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_pane(new HtmlPane(this)) {
  m_pane->setGeometry(rect());
  // The handler captures the view, which is the pane's parent and so deletes it.
  m_pane->SetLinkHandler([this](const CString& href) { return m_host.OnResultLink(href); });
}

void CSearchResultView3::OnInitialUpdate() {
  m_shell = CResultShell::Load(m_host.GetHtmlFolder(), m_host.GetProgramFolder());
  // Draws a fragment that was set before the shell existed.
  SetResultHtml(m_fragment);
}

void CSearchResultView3::ShowSearchResults(int classId, const CString& expr, const CString& expr2) {
  CResultQuery query;
  query.codePage = m_host.GetCodePage();
  query.start = m_host.GetResultStart();
  query.classId = classId;
  query.expr = expr;
  query.expr2 = expr2;
  query.scheme = m_host.GetClassifyScheme();
  query.version = m_host.GetDefaultVersion();
  query.matchOptions = m_host.GetMatchOptions();
  Show(SearchResultsRequest(query));
}

void CSearchResultView3::ShowToc(const CString& doi) { Show(TocRequest(doi, m_host.GetMatchOptions())); }

bool CSearchResultView3::ShowMessages() {
  return Show(MessagesRequest(m_host.GetCodePage(), m_host.GetMatchOptions()));
}

// An empty request means that its builder refused a value; nothing is sent then. On either failure
// the old fragment and page stay.
bool CSearchResultView3::Show(const std::optional<CResultRequest>& request) {
  if (!request) {
    AfxMessageBox(GetErrorText(status::kBadParameter));
    return false;
  }
  CString html;
  const CString stylesheet = m_host.GetProgramFolder() + u"xslt/" + request->stylesheet;
  const int result = CDataSource::RequestTransformed(request->text, stylesheet, html);
  if (result != 0) {
    AfxMessageBox(GetErrorText(result));
    return false;
  }
  // The font name becomes part of the kept fragment, so a later font change shows only with the
  // next request.
  SetResultHtml(InsertFontName(html, m_host.GetFontName()));
  return true;
}

void CSearchResultView3::SetResultHtml(const CString& html) {
  // Stored before the shell check, so an early page is not lost, and stored unmarked, so a later
  // drawing can remove ticks as well as add them.
  m_fragment = html;
  if (!m_shell) return;
  const CString shown = ShowClassNameInLanguage(html, CUiTexts(m_host.GetProgramFolder(), m_host.GetCodePage()));
  m_pane->setHtml(ToQString(m_shell->Page(MarkSelectedDois(shown, m_host.GetSelectedDois()))));
}

void CSearchResultView3::RefreshSelection() {
  // Setting the HTML again loses the scroll position, so it is saved before and restored after.
  const int scroll = m_pane->verticalScrollBar()->value();
  SetResultHtml(m_fragment);
  m_pane->verticalScrollBar()->setValue(scroll);
}

CString CSearchResultView3::GetSelectedText() const { return m_pane->GetSelectedText(); }

void CSearchResultView3::PrintPage(QPagedPaintDevice* printer) const {
  if (!printer) return;
  m_pane->document()->print(printer);
  // Applies to a QPrinter; another paged device is printed without this step.
  if (const auto* pdf = dynamic_cast<const QPrinter*>(printer)) PreferIdeographsInPrintedPdf(*pdf);
}

void CSearchResultView3::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The pane is in no layout, so it follows the view's size only through this call.
  m_pane->setGeometry(rect());
}
