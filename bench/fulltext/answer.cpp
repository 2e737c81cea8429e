/*
 * Times one query on several search methods and turns the outcome into table cells. An untimed
 * first search of each method gives its documents and decides how many timed runs it gets; methods
 * without an answer are left out of the timing. The timed runs then go round the remaining
 * methods, and their times become a median and a 99th percentile. The text functions show a
 * missing answer as a dash.
 */
#include "bench/fulltext/answer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/latency.h"

namespace {

// Writes over a buffer three times the size of the last-level cache (96 MB where the machine does
// not say), so that the next run reads its lists and tables from memory. Not timed.
void EmptyCaches() {
  static std::vector<unsigned char> buffer = [] {
    // sysconf gives 0 or -1 where the size is unknown, hence the test for a positive value.
    const long cache = sysconf(_SC_LEVEL3_CACHE_SIZE);
    return std::vector<unsigned char>(cache > 0 ? size_t{3} * static_cast<size_t>(cache) : size_t{96} << 20);
  }();
  constexpr size_t kLine = 64;
  // One write per 64-byte line is enough to bring in the whole line.
  for (size_t at = 0; at < buffer.size(); at += kLine) buffer[at] = static_cast<unsigned char>(buffer[at] + 1);
}

}  // namespace

std::vector<Answer> AskEach(const std::vector<CSearchMethod*>& searches, std::u16string_view query, int runs,
                            Caches caches) {
  std::vector<Answer> answers(searches.size());
  std::vector<std::vector<double>> ms(searches.size());
  std::vector<size_t> answering;
  std::vector<bool> slow(searches.size());
  for (size_t i = 0; i < searches.size(); ++i) {
    const auto start = std::chrono::steady_clock::now();
    answers[i].documents = searches[i]->Search(query);
    // Judged on the first search alone, whatever the caches held then.
    slow[i] = bench::SecondsSince(start) > kSlowRunSeconds;
    answers[i].timedRuns = slow[i] ? std::min(runs, kSlowRuns) : runs;
    answers[i].cut = answers[i].timedRuns < runs;
    if (answers[i].documents) answering.push_back(i);
  }
  // Warm, a timed run follows a run of the same method; with several, an untimed one just before.
  const bool warmUp = caches == Caches::kWarm && answering.size() > 1;
  // Runs are the outer loop, so a passing disturbance is spread over the methods; a slow one drops
  // out after its own count while the others go on.
  for (int run = 0; run < runs; ++run) {
    for (size_t i : answering) {
      if (run >= answers[i].timedRuns) continue;
      if (caches == Caches::kCold) EmptyCaches();
      // Slow methods get no warming search, which would double their cost.
      if (warmUp && !slow[i]) searches[i]->Search(query);
      const auto start = std::chrono::steady_clock::now();
      searches[i]->Search(query);
      ms[i].push_back(bench::SecondsSince(start) * 1000);
    }
  }
  for (size_t i : answering) {
    answers[i].medianMs = bench::Percentile(ms[i], 0.5);
    answers[i].p99Ms = bench::Percentile(ms[i], 0.99);
  }
  return answers;
}

Answer Ask(CSearchMethod* search, std::u16string_view query, int runs, Caches caches) {
  return AskEach({search}, query, runs, caches).front();
}

void PrintCaches(Caches caches) {
  std::printf("summary\tcaches\t%s\n", caches == Caches::kCold ? "cold: emptied before each timed run"
                                                               : "warm: each query asked again and again");
}

std::string DocumentsCell(const std::optional<std::vector<int32_t>>& documents) {
  if (!documents) return "-";
  // The hash depends on the order of the numbers as well as their values. An empty answer leaves
  // the starting value and prints as 0:84222325, distinct from the dash of no answer.
  uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a over the numbers' bytes
  for (int32_t document : *documents) {
    // Bytes are taken lowest first by shifting, so the cell is the same on any byte order.
    for (int shift = 0; shift < 32; shift += 8)
      hash = (hash ^ ((static_cast<uint32_t>(document) >> shift) & 0xFF)) * 0x100000001b3u;
  }
  char cell[48];
  std::snprintf(cell, sizeof cell, "%zu:%08x", documents->size(), static_cast<unsigned>(hash & 0xFFFFFFFFu));
  return cell;
}

std::string Milliseconds(const Answer& answer) {
  if (!answer.documents) return "-";
  char cell[64];
  // The run count is shown only when it was cut below the number asked for.
  if (answer.cut) {
    std::snprintf(cell, sizeof cell, "%.3f/%.3f (%d runs)", answer.medianMs, answer.p99Ms, answer.timedRuns);
  } else {
    std::snprintf(cell, sizeof cell, "%.3f/%.3f", answer.medianMs, answer.p99Ms);
  }
  return cell;
}

double Median(std::vector<double> values) { return values.empty() ? 0 : bench::Percentile(std::move(values), 0.5); }
