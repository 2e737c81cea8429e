// Listing the items of a folder store (item store kind 1) of 20,000 and of 200,000 named items:
// open it read-only, then for every position its id, the id's position and name, the name's id
// and a stream over the item's file. After the table the run prints the growth of the listing's
// time with the items, from the figures of that same run: 10x the items should cost about 10x.
//
// The stores are written once, before any timing, in a fresh folder under $TMPDIR (or /tmp),
// removed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "bench/run_summary.h"
#include "bench/work_folder.h"
#include "common/file_util.h"
#include "storage/containers/folder_store.h"

namespace {

constexpr int kFewItems = 20000;
constexpr int kManyItems = 200000;

const std::string& Folder() { return bench::FolderRemovedAtExit("folder_store_bench"); }

std::string ItemName(int id) { return "item " + std::to_string(id); }

// A store of items named items (ids 2 .. items + 1, each with its empty file), written as the
// store writes it; empty when it could not be written.
CString StoreOfItems(int items) {
  static std::map<int, CString> made;
  if (const auto found = made.find(items); found != made.end()) return found->second;
  const std::string folder = Folder() + "/items_" + std::to_string(items);
  std::filesystem::create_directories(folder);
  std::string index = "<items MaxID='" + std::to_string(items + 1) + "'>";
  for (int id = 2; id <= items + 1; ++id) {
    index += "<item id='" + std::to_string(id) + "' name='" + ItemName(id) + "'/>";
    std::ofstream(folder + "/item_" + std::to_string(id) + ".dat");
  }
  index += "</items>";
  const CString path = CString::FromUtf8(folder);
  const bool written = WriteUnicodeTextFile(path + u"/index.xml", CString::FromUtf8(index).view(), 0) == 1;
  return made[items] = written ? path : CString();
}

void BM_ListItems(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const CString path = StoreOfItems(items);
  if (path.IsEmpty()) state.SkipWithError("fill failed");
  for (auto _ : state) {
    CFolderStore store;
    if (store.Open(path, OPEN_READ) != 1 || store.Count() != items) {
      state.SkipWithError("open failed");
      break;
    }
    int listed = 0;
    for (int i = 0; i < store.Count(); ++i) {
      const int id = store.IdAt(i);
      const CString name = store.NameOfId(id);
      const std::unique_ptr<CStream> stream = store.OpenItem(id);
      listed += store.IndexOfId(id) == i && store.IdOfName(name) == id && stream && stream->IsOpen() ? 1 : 0;
    }
    if (listed != items) state.SkipWithError("an item was not found");
  }
  state.SetItemsProcessed(state.iterations() * items);
}

BENCHMARK(BM_ListItems)->Arg(kFewItems)->Arg(kManyItems)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithSummary(argc, argv, [](const bench::CRunTimes& times) {
    bench::PrintGrowth(times, "List a folder store", "BM_ListItems", kFewItems, kManyItems, "items");
  });
}
