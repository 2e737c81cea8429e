// Variant lookups over the real table, as the term dictionary and segment matching ask them.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/char_variant_map.h"

namespace {

const CCharVariantFile& RealTable() {
  static CCharVariantFile* table = [] {
    auto* t = new CCharVariantFile;
    if (!t->LoadFile(CString::FromUtf8(ORVI_SOURCE_DIR "/data/hztrans3.dat"))) std::abort();
    return t;
  }();
  return *table;
}

void BM_LoadTable(benchmark::State& state) {
  for (auto _ : state) {
    CCharVariantFile t;
    benchmark::DoNotOptimize(t.LoadFile(CString::FromUtf8(ORVI_SOURCE_DIR "/data/hztrans3.dat")));
  }
}
BENCHMARK(BM_LoadTable)->Unit(benchmark::kMicrosecond);

// Every code of the CJK Unified Ideographs block in turn: mostly misses, some hits.
void BM_GetVariantsBlock(benchmark::State& state) {
  const CCharVariantFile& table = RealTable();
  const int mask = static_cast<int>(state.range(0));
  int code = 0x4E00;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.GetVariants(code, mask));
    if (++code > 0x9FFF) code = 0x4E00;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetVariantsBlock)->Arg(0x1000)->Arg(0xFFFF);

// Codes that all have records.
void BM_GetVariantsHits(benchmark::State& state) {
  const CCharVariantFile& table = RealTable();
  std::vector<int> codes;
  for (const auto& r : table.GetRecords()) {
    if (codes.empty() || codes.back() != r.code) codes.push_back(r.code);
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.GetVariants(codes[i], 0xFFFF));
    if (++i == codes.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetVariantsHits);

}  // namespace
