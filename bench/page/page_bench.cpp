// page_bench: a vertical page of 2,400 characters (bench/page/bench_page.h) opened, repainted
// and drag-selected through the page model, offscreen, beside Qt's own text engine drawing the
// same characters in the same cells (bench/page/qt_anchor.h).
//
//   Open        the page XML built into a page tree, laid out, and the whole sheet drawn at
//               zoom 1 into a new memory context of its size (a view's first buffered paint);
//               Open_build and Open_draw are its two halves.
//   Repaint3    the laid-out page at zoom 3, a view of 1600 x 1000 pixels in its middle drawn
//               into a new memory context, the clip widened by 20 page units as a view does.
//   DragMove    one mouse move of a drag with the select tool from the page's first character
//               towards its last and back, 120 characters a move: the selection follows the
//               mouse and the view observer asks for the changed segments' repaint;
//               DragMovePaint also paints the area asked for (zoom 1).
//   *_qt        the anchor: one QTextLayout a segment, one character a line, laid out and
//               drawn into a QImage of the same size (Open), or laid out once and drawn into
//               the view's image (Repaint3).
//   OpenLoaded  Open, for both, under a full CPU load that the benchmark makes itself
//               (bench/cpu_load.h: a spinning thread per hardware thread).
// The display settings are those of start-up: both punctuation tables and the face "宋体"
// (bench/page/context.xml), which the face substitutions draw with Noto Serif CJK. The page is
// drawn once at both zooms before anything is timed, as a running reader has drawn pages before.
#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/cpu_load.h"
#include "bench/page/bench_page.h"
#include "bench/page/qt_anchor.h"
#include "bench/run_summary.h"
#include "common/punctuation.h"
#include "common/rect_util.h"
#include "page/display_settings.h"
#include "page/draw_support.h"
#include "page/page_builder.h"
#include "page/page_geometry.h"
#include "page/page_observer.h"
#include "page/page_tool.h"
#include "page/page_view.h"
#include "page/window_messages.h"
#include "platform/gui/device_context.h"
#include "platform/gui/gui_application.h"

namespace {

constexpr double kOpenTargetMs = 20;
constexpr double kRepaintTargetMs = 16;
constexpr double kRepaintZoom = 3;
constexpr int kViewWidth = 1600;
constexpr int kViewHeight = 1000;
constexpr int32_t kClipMargin = 20;  // page units a view widens its clip by
constexpr size_t kDragStep = 120;    // characters a mouse move

struct Env {
  CBenchPage page;
  QString face;
};
void WarmUp(const Env& env);

const Env& TheEnv() {
  static const Env env = [] {
    EnsureGuiApplication();
    CDisplaySettings* settings = CDisplaySettings::GetInstance();
    settings->SetPunctuationTable(0, BuildVerticalToHorizontalMap());
    settings->SetPunctuationTable(1, BuildHorizontalToVerticalMap());
    if (!settings->Load(CString::FromUtf8(ORVI_SOURCE_DIR "/bench/page/context.xml"), 936, nullptr, 0, 0)) {
      std::fprintf(stderr, "cannot read bench/page/context.xml\n");
    }
    Env made{MakeBenchPage(), QString::fromStdU16String(settings->GetFontName().str())};
    WarmUp(made);
    return made;
  }();
  return env;
}

std::unique_ptr<CPageRoot> Build(const Env& env) {
  CPageSource source;
  source.doi = u"BENCH";
  source.title = u"lib//BENCH/卷一/1";
  source.pageCount = 1;
  return BuildPageTree(env.page.xml, env.page.hits, source, 1);
}

// The area (display units) of the page drawn in the page layout into a new memory context of
// its size, as a view's buffered paint draws it.
void Paint(CPageRoot& root, const RECT& area) {
  CBitmap bitmap;
  bitmap.CreateBitmap(area.right - area.left, area.bottom - area.top, 1, 32, nullptr);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&bitmap);
  dc.SetWindowOrg(area.left, area.top);
  root.Draw(&dc, InflatedRect(root.UnscaleRect(area), kClipMargin), kViewPassWithPictures, kDrawArrangementA);
  dc.DeleteDC();
  benchmark::DoNotOptimize(bitmap.GetImage().constBits());
}

RECT WholePage(CPageRoot& root) { return root.ScaleRect(root.GetRect(true)); }

// The view of kViewWidth x kViewHeight in the middle of the page at the root's zoom.
RECT MiddleView(CPageRoot& root) {
  const RECT page = WholePage(root);
  const int32_t left = std::max<int32_t>(0, (page.right - kViewWidth) / 2);
  const int32_t top = std::max<int32_t>(0, (page.bottom - kViewHeight) / 2);
  return {left, top, left + kViewWidth, top + kViewHeight};
}

// The reader has drawn pages before it opens this one: the fonts are loaded and the shapes and
// glyphs of both zooms are cached, for the page model and for the anchor alike.
void WarmUp(const Env& env) {
  std::unique_ptr<CPageRoot> root = Build(env);
  for (const double zoom : {1.0, kRepaintZoom}) {
    root->SetZoom(zoom);
    Paint(*root, WholePage(*root));
    const RECT page = WholePage(*root);
    QImage image(page.right, page.bottom, QImage::Format_RGB32);
    CQtPageLayouts(env.page, env.face, zoom).Draw(&image, image.rect());
  }
}

void Counters(benchmark::State& state, CPageRoot& root) {
  state.counters["glyphs"] = static_cast<double>(root.CollectGlyphs().size());
  state.counters["matches"] = root.GetMatchCount();
}

void OpenPage(const Env& env) {
  std::unique_ptr<CPageRoot> root = Build(env);
  Paint(*root, WholePage(*root));
}

void Open_orvi(benchmark::State& state) {
  const Env& env = TheEnv();
  for (auto _ : state) OpenPage(env);
  Counters(state, *Build(env));
}

void Open_build_orvi(benchmark::State& state) {
  const Env& env = TheEnv();
  for (auto _ : state) {
    benchmark::DoNotOptimize(Build(env));
  }
}

void Open_draw_orvi(benchmark::State& state) {
  std::unique_ptr<CPageRoot> root = Build(TheEnv());
  for (auto _ : state) {
    Paint(*root, WholePage(*root));
  }
}

// The anchor's open; the number of its lines.
int OpenPageQt(const Env& env) {
  const QRect page(0, 0, env.page.width, env.page.height);
  QImage image(page.size(), QImage::Format_RGB32);
  const CQtPageLayouts layouts(env.page, env.face, 1.0);
  layouts.Draw(&image, page);
  return layouts.LineCount();
}

void Open_qt(benchmark::State& state) {
  const Env& env = TheEnv();
  int lines = 0;
  for (auto _ : state) lines = OpenPageQt(env);
  state.counters["glyphs"] = lines;
}

void OpenLoaded_orvi(benchmark::State& state) {
  const Env& env = TheEnv();
  const bench::CCpuLoad load;
  for (auto _ : state) OpenPage(env);
  state.counters["busy threads"] = load.Threads();
}

void OpenLoaded_qt(benchmark::State& state) {
  const Env& env = TheEnv();
  const bench::CCpuLoad load;
  for (auto _ : state) benchmark::DoNotOptimize(OpenPageQt(env));
  state.counters["busy threads"] = load.Threads();
}

void Repaint3_orvi(benchmark::State& state) {
  std::unique_ptr<CPageRoot> root = Build(TheEnv());
  root->SetZoom(kRepaintZoom);
  const RECT view = MiddleView(*root);
  for (auto _ : state) {
    Paint(*root, view);
  }
}

void Repaint3_qt(benchmark::State& state) {
  const Env& env = TheEnv();
  std::unique_ptr<CPageRoot> root = Build(env);
  root->SetZoom(kRepaintZoom);
  const RECT view = MiddleView(*root);
  const CQtPageLayouts layouts(env.page, env.face, kRepaintZoom);
  const QRect area(view.left, view.top, kViewWidth, kViewHeight);
  for (auto _ : state) {
    QImage image(area.size(), QImage::Format_RGB32);
    layouts.Draw(&image, area);
  }
}

// A view that keeps the union of the areas it is asked to repaint and does nothing else.
class CBenchView : public CPageView {
 public:
  POINT GetScrollPosition() const override { return {0, 0}; }
  void ScrollToPosition(POINT) override {}
  RECT GetClientRect() const override { return {0, 0, kViewWidth, kViewHeight}; }
  SIZE GetTotalSize() const override { return {kViewWidth, kViewHeight}; }
  bool IsWindowVisible() const override { return true; }
  void InvalidateRect(const RECT& area, bool) override {
    if (IsRectEmpty(dirty)) {
      dirty = area;
    } else {
      UnionRects(&dirty, dirty, area);
    }
    ++invalidations;
  }
  void InvalidateAll(bool) override {}
  void PostMessage(UINT, WPARAM, LPARAM) override {}
  void PostMarkerRequest(UINT, const CMarkerRequest&) override {}
  void SendTextMessage(UINT, const CString&, LPARAM) override {}
  void SetCursor(const QCursor*) override {}
  bool IsKeyDown(int) const override { return false; }

  RECT dirty{};
  int64_t invalidations = 0;
};

LPARAM ClientPoint(const POINT& p) {
  return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(p.y)) << 16) | static_cast<uint16_t>(p.x));
}

// Moves of a drag over the page at zoom 1, the centres of every kDragStep-th character.
std::vector<POINT> DragPath(CPageRoot& root) {
  std::vector<POINT> path;
  const std::vector<CPageElement*> glyphs = root.CollectGlyphs();
  for (size_t i = 0; i < glyphs.size(); i += kDragStep) {
    const RECT r = glyphs[i]->GetRect(true);
    path.push_back({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  return path;
}

template <bool kPaint>
void Drag(benchmark::State& state) {
  std::unique_ptr<CPageRoot> root = Build(TheEnv());
  CBenchView view;
  root->GetObservers().Add(std::make_unique<CViewObserver>(&view, root.get(), true));
  std::unique_ptr<CPageTool> tool = CreatePageTool(root.get(), kToolSelect, true, 0);
  tool->SetView(&view);
  const std::vector<POINT> path = DragPath(*root);
  tool->OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(path.front()));
  size_t at = 0;
  int direction = 1;
  size_t selected = 0;
  for (auto _ : state) {
    if (at + direction >= path.size()) direction = -direction;
    at += direction;
    view.dirty = RECT{};
    tool->OnMessage(WM_MOUSEMOVE, MK_LBUTTON, ClientPoint(path[at]));
    if (kPaint && !IsRectEmpty(view.dirty)) Paint(*root, view.dirty);
    selected += root->GetSelection().size();
  }
  state.counters["selected"] = static_cast<double>(selected) / static_cast<double>(state.iterations());
  state.counters["repaints"] = static_cast<double>(view.invalidations) / static_cast<double>(state.iterations());
}
void DragMove_orvi(benchmark::State& state) { Drag<false>(state); }
void DragMovePaint_orvi(benchmark::State& state) { Drag<true>(state); }

BENCHMARK(Open_orvi)->Unit(benchmark::kMillisecond);
BENCHMARK(Open_qt)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenLoaded_orvi)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenLoaded_qt)->Unit(benchmark::kMillisecond);
BENCHMARK(Open_build_orvi)->Unit(benchmark::kMillisecond);
BENCHMARK(Open_draw_orvi)->Unit(benchmark::kMillisecond);
BENCHMARK(Repaint3_orvi)->Unit(benchmark::kMillisecond);
BENCHMARK(Repaint3_qt)->Unit(benchmark::kMillisecond);
BENCHMARK(DragMove_orvi)->Unit(benchmark::kMillisecond);
BENCHMARK(DragMovePaint_orvi)->Unit(benchmark::kMillisecond);

void PrintSummary(const bench::CRunTimes& times) {
  std::printf(
      "\nA vertical page of %d characters; ratios of this run: page model time / QTextLayout time "
      "(below 1: the page model is faster)\n",
      TheEnv().page.characters);
  double orvi = 0;
  double anchor = 0;
  if (times.Find("Open_orvi", &orvi) && times.Find("Open_qt", &anchor)) {
    double build = 0;
    double draw = 0;
    times.Find("Open_build_orvi", &build);
    times.Find("Open_draw_orvi", &draw);
    std::printf(
        "summary\topen (build, layout, draw at zoom 1)\t%.2f ms (build %.2f, draw %.2f)\tanchor %.2f ms"
        "\t%.2fx\ttarget < %.0f ms: %s\n",
        orvi * 1e3, build * 1e3, draw * 1e3, anchor * 1e3, orvi / anchor, kOpenTargetMs,
        bench::BelowTarget(orvi * 1e3, kOpenTargetMs));
  }
  if (times.Find("OpenLoaded_orvi", &orvi) && times.Find("OpenLoaded_qt", &anchor)) {
    std::printf(
        "summary\topen under a full CPU load (a busy thread per hardware thread)\t%.2f ms\tanchor %.2f ms\t%.2fx"
        "\ttarget < %.0f ms: %s\n",
        orvi * 1e3, anchor * 1e3, orvi / anchor, kOpenTargetMs, bench::BelowTarget(orvi * 1e3, kOpenTargetMs));
  }
  if (times.Find("Repaint3_orvi", &orvi) && times.Find("Repaint3_qt", &anchor)) {
    std::printf("summary\trepaint at zoom 3 (%dx%d view)\t%.2f ms\tanchor %.2f ms\t%.2fx\ttarget < %.0f ms: %s\n",
                kViewWidth, kViewHeight, orvi * 1e3, anchor * 1e3, orvi / anchor, kRepaintTargetMs,
                bench::BelowTarget(orvi * 1e3, kRepaintTargetMs));
  }
  double paint = 0;
  if (times.Find("DragMove_orvi", &orvi) && times.Find("DragMovePaint_orvi", &paint)) {
    std::printf("summary\tdrag selection\t%.3f ms a mouse move (%.3f ms with the repaint)\tno target set\n", orvi * 1e3,
                paint * 1e3);
  }
}

}  // namespace

int main(int argc, char** argv) { return bench::RunWithSummary(argc, argv, PrintSummary); }
