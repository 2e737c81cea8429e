// emendation_bench: the markers store putting 1,000 emendations on a page of 1,000 and of 10,000
// rows, as a page load does: the page's binding made and the store's article applied to it
// (CPageMarkerBinding, CMarkerStore::ApplyToPage). The page tree is built once, untimed. After
// the table the run prints the growth with the rows, from the figures of that same run: 10x the
// rows should cost about 10x or less.
//
// The markers file lives in a fresh folder under $TMPDIR (or /tmp), removed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/run_summary.h"
#include "bench/work_folder.h"
#include "common/file_util.h"
#include "page/glyph_element.h"
#include "page/marker_store.h"
#include "page/page_builder.h"
#include "page/page_marker_binding.h"
#include "platform/gui/gui_application.h"

namespace {

constexpr int kEmendations = 1000;
constexpr int kFewRows = 1000;
constexpr int kManyRows = 10000;
constexpr int kRowCells = 10;
constexpr char16_t kLocation[] = u"BENCH/1";

std::u16string Number(int value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Every row of the one text block holds kRowCells characters at the source positions 0 onward.
std::u16string PageXml(int rows) {
  std::u16string xml =
      u"<page width=\"1000\" height=\"1400\" no=\"1\"><block type=\"vtext\" no=\"1\" pos=\"0,0,1000,1400\">";
  for (int row = 1; row <= rows; ++row) {
    xml += u"<row no=\"" + Number(row) + u"\" pos=\"0,0,20,1400\"><segment type=\"B\" pos=\"0,0,20,1400\">";
    xml += std::u16string(kRowCells, u'天') + u"</segment></row>";
  }
  return xml + u"</block></page>";
}

// Where emendation k goes: spread evenly over the rows.
int RowOf(int k, int rows) { return 1 + k * rows / kEmendations; }
int PositionOf(int k) { return k % kRowCells; }

// A markers file of kEmendations replacements on the page of that many rows; empty when it
// could not be written.
CString MarkersFile(int rows) {
  std::u16string xml = u"<markers maxid=\"" + Number(kEmendations + 1) + u"\"><article id=\"" + kLocation +
                       u"\" title=\"bench\">";
  for (int k = 0; k < kEmendations; ++k) {
    xml += u"<emendation pos=\"" + Number(PositionOf(k)) + u"\" page=\"1\" row=\"" + Number(RowOf(k, rows)) +
           u"\" source=\"天\" target=\"地\" time=\"2024-01-01 00:00:00\" id=\"" + Number(k + 1) + u"\"/>";
  }
  xml += u"</article></markers>";
  const CString path =
      CString::FromUtf8(bench::FolderRemovedAtExit("emendation_bench") + "/marks_" + std::to_string(rows) + ".xml");
  return WriteUnicodeTextFile(path, xml, 0) == 1 ? path : CString();
}

void BM_ApplyEmendations(benchmark::State& state) {
  EnsureGuiApplication();
  const int rows = static_cast<int>(state.range(0));
  CMarkerStore store;
  const CString marks = MarkersFile(rows);
  CPageSource source;
  source.doi = u"BENCH";
  source.title = u"lib//BENCH/卷一/1";
  source.pageCount = 1;
  const std::unique_ptr<CPageRoot> page = BuildPageTree(PageXml(rows), {}, source, 1);
  if (marks.IsEmpty() || store.Load(marks) != 1 || !page) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state) {
    CPageMarkerBinding binding(page.get());
    if (store.ApplyToPage(&binding, kLocation) != 1) state.SkipWithError("no article");
    store.DetachPage(&binding);
  }
  // The last emendation's glyph shows its replacement.
  CPageMarkerBinding binding(page.get());
  if (!binding.FindSheetByPageNo(u"1")->SelectGlyph(RowOf(kEmendations - 1, rows), PositionOf(kEmendations - 1)) ||
      static_cast<CGlyphElement*>(page->GetSingleSelected())->GetEmendation() != u"地") {
    state.SkipWithError("an emendation is missing");
  }
  state.SetItemsProcessed(state.iterations() * kEmendations);
}

}  // namespace

BENCHMARK(BM_ApplyEmendations)->Arg(kFewRows)->Arg(kManyRows)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return bench::RunWithSummary(argc, argv, [](const bench::CRunTimes& times) {
    bench::PrintGrowth(times, "1000 emendations on a page", "BM_ApplyEmendations", kFewRows, kManyRows, "rows");
  });
}
