// reader_path_bench: the whole reader inside this program (bench/reader/reader_in_process.h),
// offline on a library that bench/reader/run.sh prepares, walking a user's path.
//
//   reader_path_bench path --anchor PATH [--runs N]     on the sample library:
//     result   a full-text result page of ten records by stage (result_page_stages.h), each
//              beside its anchor: the transform beside libxslt as xsltproc runs it, setHtml
//              beside a plain QTextBrowser;
//     memory   the end-to-end path: the classes of the sample books and their books expanded
//              in the tree, a result page shown and a chapter of the Analects opened, then the
//              event loop idle for a second; this process's VmRSS then, beside reader_anchor's
//              (a maximised empty QMainWindow) at its idle marker.
//   reader_path_bench tree --books N [--runs N]         on a copy of the sample library:
//     tree     N book records added to "集部/總集類" before the start, then that class's first
//              expansion in the reader's own tree, from its unloaded state, through the local
//              connection, with the repaint; beside a plain QTreeWidget of the pane's size
//              inserting as many items in one call.
// p50/p99 of --runs runs (10 by default) after one untimed run.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/latency.h"
#include "bench/reader/child_run.h"
#include "bench/reader/reader_in_process.h"
#include "bench/reader/result_page_stages.h"
#include "bench/tree/offline_library.h"
#include "bench/tree/tree_expansion.h"
#include "common/path_text.h"
#include "platform/gui/font_substitutions.h"
#include "platform/paths.h"
#include "tools/sample_library/sample_books.h"
#include "ui/doc/document.h"
#include "ui/frame/frame_panes.h"
#include "ui/platform/idle_marker.h"
#include "ui/search/search_condition.h"
#include "ui/tree/library_tree_view.h"

namespace {

constexpr double kTransformRatioTarget = 1.5;
constexpr double kMemoryTargetMb = 150;
constexpr double kExpandTargetMs = 200;
constexpr double kChildLimitSeconds = 30;
constexpr int kIdleMs = 1000;
constexpr char16_t kKeyword[] = u"曰";
constexpr char16_t kBookClass[] = u"總集類";

struct Options {
  std::string mode;
  std::string anchor;
  int books = 10000;
  int runs = 10;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  if (argc < 2) return false;
  options->mode = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--anchor") {
      options->anchor = value;
    } else if (name == "--books") {
      options->books = std::max(1, std::atoi(value.c_str()));
    } else if (name == "--runs") {
      options->runs = std::max(1, std::atoi(value.c_str()));
    } else {
      return false;
    }
  }
  if (argc % 2 != 0) return false;
  return (options->mode == "path" && !options->anchor.empty()) || options->mode == "tree";
}

double Median(const std::vector<double>& ms) { return bench::Percentile(ms, 0.5); }

void PrintStage(const char* what, const std::vector<double>& ms) {
  std::printf("summary\tresult page: %s, p50/p99\t%s ms\tno target set\n", what, bench::Cell(ms).c_str());
}

void PrintAnchored(const char* what, const std::vector<double>& ms, const std::vector<double>& anchorMs,
                   const char* target) {
  const double ratio = Median(ms) / Median(anchorMs);
  std::printf("summary\tresult page: %s, p50/p99\t%s ms\tanchor %s ms\t%.2fx\t%s", what, bench::Cell(ms).c_str(),
              bench::Cell(anchorMs).c_str(), ratio, target);
  if (target[0] == 't') std::printf(": %s", ratio < kTransformRatioTarget ? "met" : "not met");
  std::printf("\n");
}

CLeftView2& TreeView(CMainFrame& frame) { return dynamic_cast<CLeftView2&>(*frame.GetLeftView()->Widget()); }

// Runs the event loop for ms milliseconds.
void Idle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The classes of the sample books and their books expanded, a result page shown, the Analects'
// first chapter opened. False, with *problem, when a step is missing or showed a message.
bool WalkThePath(CReaderInProcess& reader, std::string* problem) {
  CMainFrame& frame = reader.Frame();
  CDataTreeCtrl& tree = TreeView(frame).Tree();
  for (const CSampleBook& book : SampleBooks()) {
    const CString classPath(book.classPath);
    QTreeWidgetItem* item = ShowClassNamed(tree, classPath.Mid(classPath.ReverseFind(u'/') + 1));
    if (!item) {
      *problem = "the tree has no class " + classPath.ToUtf8();
      return false;
    }
    ExpandAndRepaint(tree, item);
    for (int i = 0; i < item->childCount(); ++i) ExpandAndRepaint(tree, item->child(i));
  }
  CSearchCondition condition;
  condition.m_keyword = kKeyword;
  frame.GetResultView()->ShowSearchResult(-1, u"", condition.BuildFulltextExpression());
  frame.ActivateTab(TabChoice::kResults);
  SettleEvents();
  if (frame.GetReaderDoc()->OpenLocation(u"論語//学而篇", u"lunyu/c1", ScrollRequest::kKeep, MatchOperation::kFirst) !=
      0) {
    *problem = "the Analects did not open";
    return false;
  }
  SettleEvents();
  if (!reader.Messages().empty()) {
    *problem = "the reader showed: " + reader.Messages().front().ToUtf8();
    return false;
  }
  return true;
}

// Starts the reader; false, said on stderr, when it failed.
bool Started(CReaderInProcess& reader) {
  std::string problem;
  if (reader.Start(&problem)) return true;
  std::fprintf(stderr, "%s\n", problem.c_str());
  return false;
}

int RunPath(const Options& options) {
  const CXsltprocAnchor xsltproc(ToFsPath(orvi::GetProgramFolder() + u"xslt/" + kFullTextStylesheet));
  if (!xsltproc.IsReady()) {
    std::fprintf(stderr, "libxslt cannot parse the full-text stylesheet\n");
    return 1;
  }
  CReaderInProcess reader;
  if (!Started(reader)) return 1;
  std::string problem;
  CResultPageSamples page;
  if (!MeasureResultPage(reader.Frame(), kKeyword, xsltproc, options.runs, &page, &problem) ||
      !WalkThePath(reader, &problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  Idle(kIdleMs);
  const double residentMb = ResidentMb(getpid());
  std::vector<double> anchorMb;
  for (int run = 0; run < 3; ++run) {
    const CChildRun anchor =
        RunToIdle(options.anchor, {}, {std::string(kIdleMarkerVariable) + "=1"}, kChildLimitSeconds);
    if (anchor.marked && anchor.residentMb > 0) anchorMb.push_back(anchor.residentMb);
  }
  if (anchorMb.empty()) {
    std::fprintf(stderr, "%s gave no resident memory at its marker\n", options.anchor.c_str());
    return 1;
  }

  std::printf(
      "The whole reader in this process, offline on the sample library, offscreen, %d runs; ratios of this "
      "run: reader / anchor (the medians)\n",
      options.runs);
  std::printf("summary\tresult page of %d records (\"%s\", %zu characters of reply, %zu of HTML)\n", page.records,
              CString(kKeyword).ToUtf8().c_str(), page.replyChars, page.htmlChars);
  PrintStage("the request through the local connection", page.requestMs);
  PrintAnchored("the transform, cached stylesheet", page.transformMs, page.xsltprocMs, "target < 1.5x of xsltproc");
  PrintAnchored("HtmlPane setHtml", page.setHtmlMs, page.browserMs, "no target set");
  PrintStage("the whole page, ShowSearchResults", page.wholeMs);
  const double anchorMedian = Median(anchorMb);
  std::printf(
      "summary\tresident memory idle after the path (tree expanded, results shown, a book open)\t%.1f MB"
      "\tanchor %.1f MB\t%.2fx\ttarget < %.0f MB: %s\n",
      residentMb, anchorMedian, residentMb / anchorMedian, kMemoryTargetMb,
      residentMb < kMemoryTargetMb ? "met" : "not met");
  return 0;
}

// A plain QTreeWidget of size inserting count items under one in one call, expanded and
// repainted; its time in ms.
double ExpandPlainTree(QSize size, int count) {
  QTreeWidget tree;
  tree.resize(size);
  tree.show();
  QTreeWidgetItem* parent = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("總集類(%1)").arg(count)});
  SettleEvents();
  const auto start = std::chrono::steady_clock::now();
  InsertPlainItems(tree, parent, count);
  return bench::SecondsSince(start) * 1e3;
}

int RunTree(const Options& options) {
  const char* data = std::getenv("ORVI_DATA_DIR");
  if (!data || !AddClassBooks(data, options.books)) {
    std::fprintf(stderr, "cannot add %d books to the library in ORVI_DATA_DIR\n", options.books);
    return 1;
  }
  CReaderInProcess reader;
  if (!Started(reader)) return 1;
  CDataTreeCtrl& tree = TreeView(reader.Frame()).Tree();
  QTreeWidgetItem* item = ShowClassNamed(tree, kBookClass);
  if (!item) {
    std::fprintf(stderr, "the tree has no class %s\n", CString(kBookClass).ToUtf8().c_str());
    return 1;
  }
  std::vector<double> orviMs;
  std::vector<double> anchorMs;
  double onceMs = 0;
  int items = 0;
  for (int run = -1; run < options.runs; ++run) {
    UnloadChildren(tree, item);
    SettleEvents();
    const auto start = std::chrono::steady_clock::now();
    ExpandAndRepaint(tree, item);
    const double ms = bench::SecondsSince(start) * 1e3;
    items = item->childCount();
    SettleEvents();
    if (run < 0) {
      onceMs = ms;
    } else {
      orviMs.push_back(ms);
      anchorMs.push_back(ExpandPlainTree(tree.viewport()->size(), items));
    }
  }
  if (!reader.Messages().empty() || items < options.books) {
    std::fprintf(stderr, "the expansion failed (%d items): %s\n", items,
                 reader.Messages().empty() ? "" : reader.Messages().front().ToUtf8().c_str());
    return 1;
  }
  std::printf(
      "The whole reader in this process, offline on the sample library with %d books more, offscreen, %d runs;"
      " ratios of this run: reader / anchor (the medians)\n",
      options.books, options.runs);
  const double orvi99 = bench::Percentile(orviMs, 0.99);
  std::printf(
      "summary\texpand a class of %d books in the reader's tree (local connection), p50/p99\t%s ms (first %.1f)"
      "\tanchor %s ms\t%.2fx\ttarget p99 < %.0f ms: %s\n",
      items, bench::Cell(orviMs).c_str(), onceMs, bench::Cell(anchorMs).c_str(), Median(orviMs) / Median(anchorMs),
      kExpandTargetMs, orvi99 < kExpandTargetMs ? "met" : "not met");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: %s path --anchor PATH [--runs N] | %s tree [--books N] [--runs N]\n", argv[0],
                 argv[0]);
    return 2;
  }
  QApplication qt(argc, argv);
  InstallFontSubstitutions();
  return options.mode == "path" ? RunPath(options) : RunTree(options);
}
