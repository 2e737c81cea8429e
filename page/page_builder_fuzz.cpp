// Arbitrary bytes read as UTF-16 page XML, built in both modes, then walked, hit-tested,
// located, read as text and drawn (every view pass, both arrangements, printing, at the smallest
// and largest zoom) into a small memory context.
#include <cstdint>
#include <cstdlib>

#include "page/draw_support.h"
#include "page/element_visitor.h"
#include "page/page_builder.h"
#include "page/page_locator.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/device_context.h"
#include "platform/gui/gui_application.h"
#include "tests/support/fuzz_units.h"

namespace {

// A null root is the expected result for input that is not well-formed XML, so it is not a
// failure.
void Exercise(CPageRoot* root) {
  if (root == nullptr) return;
  for (bool useA : {true, false}) {
    const RECT& rect = root->GetRect(useA);
    // The origin, the centre and the last inner corner; an empty rectangle at the origin makes the
    // last one -1, -1, which lies outside.
    const int32_t points[][2] = {{0, 0}, {rect.right / 2, rect.bottom / 2}, {rect.right - 1, rect.bottom - 1}};
    for (const auto& point : points) {
      root->HitTest(point[0], point[1], useA);
      CollectElementsInRect(root, point[0], point[1], point[0], point[1], kElementRow, useA);
    }
  }
  SelectLocatedRow(root, u"1");
  SelectLocatedRow(root, u"[PAGE]=1[ROW]=1[ID]=1");
  root->GetText(false);
  root->GetText(true);
  for (const CMatchEntry* entry = root->GetMatch(MatchOperation::kFirst); entry != nullptr;
       entry = root->GetMatch(MatchOperation::kNext)) {
    // A listed match must have an element and a positive count; aborting is how the fuzzer learns
    // that this rule was broken.
    if (entry->element == nullptr || entry->count <= 0) std::abort();
  }
}

void Draw(CPageRoot* root) {
  if (root == nullptr) return;
  CBitmap bitmap;
  // Without a bitmap the drawing would not be exercised, so a failure here stops the run rather
  // than passing unnoticed.
  if (!bitmap.CreateBitmap(16, 16, 1, 32, nullptr)) std::abort();
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&bitmap);
  for (double zoom : {0.05, 30.0}) {
    root->SetZoom(zoom);
    for (int32_t pass : {kPassPicture, kViewPassWithPictures, 0}) {
      for (int32_t flags : {kDrawArrangementA, 0, kDrawArrangementA | kDrawPrinting}) {
        // The clip is the whole rectangle of the arrangement that the flags select.
        root->Draw(&dc, root->GetRect(DrawsArrangementA(flags)), pass, flags);
      }
    }
  }
  dc.DeleteDC();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Horizontal text is measured with fonts.
  EnsureGuiApplication();
  const orvi::test::FuzzUnits units(data, size);
  const CHitList hits = {CHit{1, 0, 4}, CHit{2, 10, 100}};
  CPageSource source;
  source.doi = u"BK";
  source.contentType = u"text/x-okb-document4";
  for (bool plainMode : {false, true}) {
    source.plainMode = plainMode;
    // Each mode gets a fresh tree, because the zoom and the current match set by one round would
    // otherwise carry over into the next.
    const std::unique_ptr<CPageRoot> root = BuildPageTree(units.view(), hits, source, 1);
    Exercise(root.get());
    Draw(root.get());
  }
  return 0;
}
