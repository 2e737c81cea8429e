/*
 * Times the steps that turn a keyword search into a displayed result page and sets two of them
 * beside a plain library doing the same work. MeasureResultPage builds one request, then in each
 * round passes its reply through transform, page shell and pane, each step working on what the one
 * before produced. The samples are appended to the caller's vectors, while a failing step ends the
 * measurement with a message. CXsltprocAnchor holds a stylesheet parsed beforehand, so its Apply
 * covers parsing the input, transforming and serialising.
 */
#include "bench/reader/result_page_stages.h"

#include <libexslt/exslt.h>
#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <QTextBrowser>
#include <chrono>

#include "bench/latency.h"
#include "bench/reader/reader_in_process.h"
#include "common/path_text.h"
#include "page/display_settings.h"
#include "service/client/data_source.h"
#include "ui/frame/frame_app.h"
#include "ui/platform/qt_text.h"
#include "ui/results/html_pane.h"
#include "ui/results/result_pane.h"
#include "ui/results/result_requests.h"
#include "ui/results/result_shell.h"
#include "ui/results/search_result_view.h"
#include "ui/search/search_condition.h"

namespace {

// The reply as the connection hands it over and a file would hold it: UTF-16LE after a
// byte-order mark, as its declaration says.
std::string Utf16Bytes(const CString& text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text.view()) {
    // The low byte goes first: the unit 0x7D93 becomes the bytes 93 7D.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// Times one call of step, in ms; false when the step said so.
template <class Step>
bool Time(std::vector<double>* ms, Step step) {
  const auto start = std::chrono::steady_clock::now();
  const bool done = step();
  // The time is kept before the outcome is looked at, so a failed step leaves a sample too.
  ms->push_back(bench::SecondsSince(start) * 1e3);
  return done;
}

// The records of a transformed full-text page: its numbered entries "N. ".
int CountRecords(const QString& shown) {
  // Counting stops at the first number not found: a text with "1. " to "10. " but no "11. " gives
  // 10, and one without "1. " gives 0.
  int records = 0;
  while (shown.contains(QStringLiteral("%1. ").arg(records + 1))) ++records;
  return records;
}

}  // namespace

CXsltprocAnchor::CXsltprocAnchor(const std::string& stylesheetPath) {
  // Registers the EXSLT extensions with libxslt, so that a stylesheet may use them.
  exsltRegisterAll();
  m_style = xsltParseStylesheetFile(reinterpret_cast<const xmlChar*>(stylesheetPath.c_str()));
}

CXsltprocAnchor::~CXsltprocAnchor() {
  if (m_style) xsltFreeStylesheet(m_style);
}

std::string CXsltprocAnchor::Apply(const std::string& input) const {
  if (!m_style) return {};
  xmlDocPtr doc = xmlReadMemory(input.data(), static_cast<int>(input.size()), "reply.xml", nullptr, 0);
  if (!doc) return {};
  xmlDocPtr result = xsltApplyStylesheet(m_style, doc, nullptr);
  std::string output;
  xmlChar* bytes = nullptr;
  int length = 0;
  // The save follows the stylesheet's own output settings. It can succeed and still leave bytes
  // null when the result is empty, hence the last test.
  if (result && xsltSaveResultToString(&bytes, &length, result, m_style) == 0 && bytes) {
    output.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  }
  xmlFree(bytes);
  if (result) xmlFreeDoc(result);
  xmlFreeDoc(doc);
  return output;
}

bool MeasureResultPage(CMainFrame& frame, const CString& keyword, const CXsltprocAnchor& xsltproc, int runs,
                       CResultPageSamples* samples, std::string* problem) {
  CFrameApp& app = frame.App();
  CSearchResultView3& view = dynamic_cast<CResultPane&>(*frame.GetResultView()).View();
  HtmlPane& pane = *view.Pane();
  CSearchCondition condition;
  condition.m_keyword = keyword;
  CResultQuery query;
  query.codePage = app.GetCodePage();
  query.start = 0;
  query.expr2 = condition.BuildFulltextExpression();
  query.scheme = app.GetClassifyScheme();
  query.version = app.GetDefaultVersion();
  query.matchOptions = app.GetMatchOptions();
  // Built once, outside the rounds, so that each round sends the same request text.
  const std::optional<CResultRequest> request = SearchResultsRequest(query);
  if (!request) {
    *problem = "the result request was refused";
    return false;
  }
  const CString stylesheet = app.GetProgramFolder() + u"xslt/" + request->stylesheet;
  // Times of the two transforms compare only if both run the same stylesheet, so a request naming
  // another one stops here.
  if (request->stylesheet != CString(kFullTextStylesheet)) {
    *problem = "the page's stylesheet is not the anchor's";
    return false;
  }
  const CResultShell shell = CResultShell::Load(app.GetHtmlFolder(), app.GetProgramFolder());
  QTextBrowser browser;
  browser.resize(pane.size());
  browser.show();
  const CString fontName = CDisplaySettings::GetInstance()->GetFontName();

  // One untimed round first: the stylesheet compiled and cached, the store's pages read.
  for (int run = -1; run < runs; ++run) {
    // Takes the times of round -1 and is then dropped: with runs = 3 the rounds are -1, 0, 1 and
    // 2, and each vector gains three samples.
    std::vector<double> unused;
    const bool timed = run >= 0;
    CString reply;
    if (!Time(timed ? &samples->requestMs : &unused, [&] { return CDataSource::Request(request->text, reply) == 0; })) {
      *problem = "the result request failed";
      return false;
    }
    const std::string replyBytes = Utf16Bytes(reply);
    // The transform rewrites its argument, so it gets a copy; reply is still needed for its length
    // below.
    CString html = reply;
    if (!Time(timed ? &samples->transformMs : &unused,
              [&] { return CDataSource::TransformReply(stylesheet, html) == 0; })) {
      *problem = "the transform failed";
      return false;
    }
    std::string anchorOutput;
    Time(timed ? &samples->xsltprocMs : &unused, [&] {
      anchorOutput = xsltproc.Apply(replyBytes);
      return true;
    });
    // The timed step above returns true whatever happens, so an empty output is the sign of
    // failure.
    if (anchorOutput.empty()) {
      *problem = "libxslt's own transform failed";
      return false;
    }
    // Made outside the timing and given to both widgets, so their two times cover setHtml on
    // identical input.
    const QString page = ToQString(shell.Page(InsertFontName(html, fontName)));
    Time(timed ? &samples->setHtmlMs : &unused, [&] {
      pane.setHtml(page);
      return true;
    });
    SettleEvents();
    Time(timed ? &samples->browserMs : &unused, [&] {
      browser.setHtml(page);
      return true;
    });
    SettleEvents();
    // Read before ShowSearchResults below, so the count belongs to the page set by the timed
    // setHtml.
    samples->records = CountRecords(pane.toPlainText());
    samples->replyChars = static_cast<size_t>(reply.GetLength());
    samples->htmlChars = static_cast<size_t>(page.size());
    Time(timed ? &samples->wholeMs : &unused, [&] {
      view.ShowSearchResults(-1, u"", query.expr2);
      return true;
    });
    SettleEvents();
  }
  // Tested after the last round, so the samples are already filled when this returns false.
  if (samples->records < 10) {
    *problem = "the page lists " + std::to_string(samples->records) + " records, not ten";
    return false;
  }
  return true;
}
