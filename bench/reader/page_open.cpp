/*
 * Times the reader from a request answered out of memory to the first paint of its page view, and
 * beside it plain Qt drawing of the same text or scan. Prepare installs the answering data source,
 * builds the document and view and opens the page once as a warm-up; it has to succeed before
 * TextPage or PicturePage, which use what it made. Both go through TimeOpens for the reader and
 * TimeAnchor for Qt. PicturePage replaces the page reply and does not put the text back, so
 * TextPage has to run first.
 */
#include "bench/reader/page_open.h"

#include <unistd.h>

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTextDocument>
#include <QXmlStreamReader>
#include <chrono>
#include <cstring>

#include "bench/latency.h"
#include "bench/page/bench_page.h"
#include "bench/reader/child_run.h"
#include "common/punctuation.h"
#include "page/display_settings.h"
#include "service/client/stub_data_source.h"
#include "ui/doc/document.h"
#include "ui/platform/fake_data_source.h"
#include "ui/platform/qt_text.h"
#include "ui/platform/ui_text.h"
#include "ui/views/holder_page.h"
#include "ui/views/orvi_base_view.h"
#include "ui/views/reader_view.h"
#include "ui/views/tab_view.h"

namespace {

// Page given, so that the page table (which the replies in hand leave empty) is not needed.
constexpr char16_t kLocation[] = u"BENCH/c1:p1";
constexpr char16_t kPageType[] = u"text/x-okb-document4";
constexpr int kTextTab = 1;
constexpr int kPictureTab = 3;
constexpr double kPaintLimitSeconds = 5;
// The scanned page: A4 at 300 dpi, one bit a pixel.
constexpr int kScanWidth = 2480;
constexpr int kScanHeight = 3508;

// Hands out the replies in hand, each copied into a new buffer as a transport hands one over.
class CRepliesInHand : public CStubDataSource {
 public:
  std::vector<BYTE> page;     // the page request's reply
  std::vector<BYTE> picture;  // every picture request's reply

  int SendRequest(const CString& request, int& kind, CString& contentType, int& length,
                  std::unique_ptr<BYTE[]>& buffer) override {
    const bool isPage = request.Find(u"request~ZPM_PAGE@") >= 0;
    // A request for anything but a page or its data fails as if there were no connection.
    if (!isPage && request.Find(u"request~ZPM_DATA@") < 0) return status::kNoConnection;
    const std::vector<BYTE>& reply = isPage ? page : picture;
    kind = 0;
    contentType = isPage ? CString(kPageType) : CString(u"image/bmp");
    length = static_cast<int>(reply.size());
    buffer = std::make_unique<BYTE[]>(reply.size());
    std::memcpy(buffer.get(), reply.data(), reply.size());
    return status::kOk;
  }
};

// The frame's part in a load: the views updated and the reading tab activated.
class CBenchDocumentHost : public CDocumentHost {
 public:
  // Not owned. Both overrides use it, so it has to be set before the first location is opened.
  COrviReaderView* view = nullptr;
  // TextPage and PicturePage set this to the tab they time, so that a load ends on the tab whose
  // viewport is watched.
  int readingTab = kTextTab;

  void UpdateAllViews(UpdateHint hint) override { view->UpdateAllViews(hint); }
  void ActivateReadingTab() override { view->GetTabView()->ActivateTab(readingTab); }
};

// Counts the paint events of a widget, and notes when the first one came.
class CPaintCounter : public QObject {
 public:
  int paints = 0;
  std::chrono::steady_clock::time_point firstPaint;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter runs before the widget handles the event, so firstPaint marks the start of
    // painting. Setting paints back to 0 arms it again for the next run.
    if (event->type() == QEvent::Paint && paints++ == 0) firstPaint = std::chrono::steady_clock::now();
    return QObject::eventFilter(watched, event);
  }
};

void Settle() {
  // Handling events can post further ones, hence several rounds; the fixed number ends the wait
  // even if events keep coming.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A one-bit scan of lines of strokes, as a BMP.
std::vector<BYTE> MakeScan() {
  QImage scan(kScanWidth, kScanHeight, QImage::Format_Mono);
  // Index 0 is white and 1 is black, so fill(0) clears the sheet and Qt::color1 draws black
  // strokes.
  scan.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  scan.fill(0);
  QPainter painter(&scan);
  painter.setPen(QPen(Qt::color1, 4));
  for (int column = 0; column < 20; ++column) {
    // Columns run right to left: x is 2280 for column 0 and 285 for column 19. The remainder below
    // varies the slant of the strokes: at y 250 in column 0 it is 10, so the line falls by 40.
    const int x = kScanWidth - 200 - column * 105;
    for (int y = 250; y < kScanHeight - 250; y += 90) {
      painter.drawLine(x, y, x + 60, y + 30 + (y + column) % 40);
      painter.drawLine(x + 30, y, x + 30, y + 70);
    }
  }
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  scan.save(&buffer, "BMP");
  return std::vector<BYTE>(bytes.begin(), bytes.end());
}

// The characters of a page reply's XML, as the anchor's plain text.
QString PageCharacters(const CString& xml) {
  QXmlStreamReader reader(ToQString(xml));
  QString text;
  while (!reader.atEnd()) {
    // Blank text between elements is skipped. The loop also ends on malformed XML, with the
    // characters read up to there.
    if (reader.readNext() == QXmlStreamReader::Characters && !reader.isWhitespace()) text += reader.text();
  }
  return text;
}

}  // namespace

struct CPageOpenBench::State {
  CBenchDocumentHost host;
  std::unique_ptr<COrviReaderDoc> doc;
  std::unique_ptr<COrviReaderView> view;
  std::unique_ptr<CRepliesInHand> replies;
  CString textReply;
  double residentBeforeMb = 0;
  QString face;
};

CPageOpenBench::CPageOpenBench() : m_state(std::make_unique<State>()) {}

CPageOpenBench::~CPageOpenBench() {
  // The view goes before the document it was built on, and the factory is cleared while the
  // replies it points to still exist. Left to the members' reverse order, the replies would be
  // destroyed first.
  m_state->view.reset();
  m_state->doc.reset();
  CDataSource::SetFactory(ConnectionKind::kLocal, {});
}

bool CPageOpenBench::Prepare(const CString& programFolder, std::string* problem) {
  State& s = *m_state;
  // The display settings of start-up.
  CDisplaySettings* display = CDisplaySettings::GetInstance();
  display->SetPunctuationTable(0, BuildVerticalToHorizontalMap());
  display->SetPunctuationTable(1, BuildHorizontalToVerticalMap());
  display->Load(programFolder + u"etc/context.xml", 936, nullptr, 0, 0);
  s.face = ToQString(display->GetFontName());

  s.replies = std::make_unique<CRepliesInHand>();
  // Kept as text too, because TextPage takes the anchor's characters from it.
  s.textReply = CString(MakeBenchPage().xml.c_str());
  s.replies->page = CFakeReply::Text(s.textReply.view()).body;
  s.replies->picture = MakeScan();
  CRepliesInHand* handed = s.replies.get();
  // The factory hands out a plain pointer; State keeps the ownership.
  CDataSource::SetFactory(ConnectionKind::kLocal, [handed] { return handed; });
  if (CDataSource::GetInstance(0) != handed) {
    *problem = "the replies in hand did not become the connection";
    return false;
  }
  // Taken after the replies and the scan are made but before the document and view, so the growth
  // covers the reader and not the test data.
  s.residentBeforeMb = ResidentMb(getpid());
  s.doc = std::make_unique<COrviReaderDoc>(&s.host, MakeHolderPage);
  s.view = std::make_unique<COrviReaderView>(s.doc.get(), new QLabel, nullptr, CUiTexts(programFolder, 936));
  // Set before the first OpenLocation, which reaches the view through the host.
  s.host.view = s.view.get();
  s.view->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
  s.view->show();
  Settle();
  // The reader has shown pages before: fonts loaded, glyphs cached.
  if (s.doc->OpenLocation(kLocation, kLocation, ScrollRequest::kKeep, MatchOperation::kFirst) != 0) {
    *problem = "the page did not open";
    return false;
  }
  Settle();
  return true;
}

// Reads the memory anew at each call, so the result depends on what has run since Prepare.
double CPageOpenBench::ResidentGrowthMb() const { return ResidentMb(getpid()) - m_state->residentBeforeMb; }

namespace {

// Opens the location runs times, each from the reply in hand to the page view's first paint.
bool TimeOpens(COrviReaderDoc& doc, COrviReaderView& view, int tab, const CString& location, int runs,
               CPageOpenSamples* samples, std::string* problem) {
  view.GetTabView()->ActivateTab(tab);
  Settle();
  CPaintCounter counter;
  QWidget* viewport = view.GetPageView(tab)->viewport();
  viewport->installEventFilter(&counter);
  for (int run = 0; run < runs; ++run) {
    // Clearing the page and draining its events first keeps a repaint of the emptied view from
    // being counted as the new page's first paint.
    doc.ClearPage();
    Settle();
    counter.paints = 0;
    const auto start = std::chrono::steady_clock::now();
    if (doc.OpenLocation(location, location, ScrollRequest::kKeep, MatchOperation::kFirst) != 0) {
      *problem = "the open of " + location.ToUtf8() + " failed";
      return false;
    }
    samples->loadMs.push_back(bench::SecondsSince(start) * 1e3);
    // Skipped if the open itself already painted; otherwise events are handled until the first
    // paint or the time limit.
    while (counter.paints == 0 && bench::SecondsSince(start) < kPaintLimitSeconds) {
      QCoreApplication::processEvents();
    }
    if (counter.paints == 0) {
      *problem = "the page view did not paint";
      return false;
    }
    // Both figures end here: with the open at 0 ms, the first paint event at 12 and this point at
    // 20, orviMs gets 20 and paintMs about 8, which includes other events handled in the same
    // round.
    samples->orviMs.push_back(bench::SecondsSince(start) * 1e3);
    samples->paintMs.push_back(bench::SecondsSince(counter.firstPaint) * 1e3);
  }
  viewport->removeEventFilter(&counter);
  return true;
}

// Times draw(image) into an image of the view's size, runs times.
template <class Draw>
std::vector<double> TimeAnchor(const QSize& size, int runs, Draw draw) {
  std::vector<double> ms;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    // The image is created and filled inside the timing, and no run draws over the result of
    // another.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    draw(&image);
    ms.push_back(bench::SecondsSince(start) * 1e3);
  }
  return ms;
}

}  // namespace

CPageOpenSamples CPageOpenBench::TextPage(int runs, std::string* problem) {
  State& s = *m_state;
  CPageOpenSamples samples;
  s.host.readingTab = kTextTab;
  // On failure the samples gathered so far are dropped and the problem text is already set.
  if (!TimeOpens(*s.doc, *s.view, kTextTab, kLocation, runs, &samples, problem)) return {};
  const QString characters = PageCharacters(s.textReply);
  samples.content = "a vertical page of " + std::to_string(characters.size()) + " characters";
  const QSize size = s.view->GetPageView(kTextTab)->viewport()->size();
  // The document is built and laid out anew in each run, so the anchor's time covers layout as
  // well as drawing. The text is wrapped at the viewport's width.
  samples.anchorMs = TimeAnchor(size, runs, [&](QImage* image) {
    QTextDocument document;
    document.setDefaultFont(QFont(s.face, 16));
    document.setPlainText(characters);
    document.setTextWidth(size.width());
    QPainter painter(image);
    document.drawContents(&painter, QRectF(QPointF(0, 0), size));
  });
  return samples;
}

CPageOpenSamples CPageOpenBench::PicturePage(int runs, std::string* problem) {
  State& s = *m_state;
  CPageOpenSamples samples;
  // One image block fills the sheet, with one page unit to a scan pixel.
  const CString xml = FormatText(
      u"<page width='%d' height='%d' no='1'><block type='image' id='scan1' "
      u"pos='0,0,%d,%d'/></page>",
      kScanWidth, kScanHeight, kScanWidth, kScanHeight);
  s.replies->page = CFakeReply::Text(xml.view()).body;
  s.host.readingTab = kPictureTab;
  if (!TimeOpens(*s.doc, *s.view, kPictureTab, kLocation, runs, &samples, problem)) return {};
  // Whole KB, rounded down: 3508 rows of 312 bytes (310 padded to a multiple of four) are
  // 1,094,496 bytes, shown as 1068.
  samples.content = "a one-bit scan of " + std::to_string(kScanWidth) + "x" + std::to_string(kScanHeight) + ", " +
                    std::to_string(s.replies->picture.size() / 1024) + " KB BMP";
  const QSize size = s.view->GetPageView(kPictureTab)->viewport()->size();
  const QByteArray bytes(reinterpret_cast<const char*>(s.replies->picture.data()),
                         static_cast<qsizetype>(s.replies->picture.size()));
  // Decoding the BMP is part of each timed run. The scan is drawn unscaled from its top-left
  // corner, so only the part that fits the viewport's size lands in the image.
  samples.anchorMs = TimeAnchor(size, runs, [&](QImage* image) {
    QImage scan;
    scan.loadFromData(bytes, "BMP");
    QPainter painter(image);
    painter.drawImage(QPoint(0, 0), scan);
  });
  return samples;
}
