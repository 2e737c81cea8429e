// One method's answer to one query in fulltext_bench, with its timings, and the cells that print
// it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/fulltext/search_method.h"

struct Answer {
  std::optional<std::vector<int32_t>> documents;
  double medianMs = 0;
  double p99Ms = 0;
  int timedRuns = 0;
  bool cut = false;  // fewer timed runs than asked for: a slow method
};

// Whether each timed run finds the processor's caches holding what the runs before it read (warm:
// one query asked again and again), or emptied first, as for a query the reader has not just asked.
enum class Caches { kWarm, kCold };

// The documents of one untimed run, then the median and 99th percentile of runs timed runs;
// no timings when the method cannot answer the query.
Answer Ask(CSearchMethod* search, std::u16string_view query, int runs, Caches caches);
// Ask for each of several methods, their timed runs taking turns, so that a change in the
// machine's pace during the runs falls on each alike; warm, an untimed run of the same method
// comes just before each timed one. A method whose untimed run took more than kSlowRunSeconds
// gets only kSlowRuns timed runs and no untimed ones between them (its p99 is then its slowest).
inline constexpr double kSlowRunSeconds = 1;
inline constexpr int kSlowRuns = 5;
std::vector<Answer> AskEach(const std::vector<CSearchMethod*>& searches, std::u16string_view query, int runs,
                            Caches caches);

// The summary row that says which caches the times were taken with.
void PrintCaches(Caches caches);

// "count:digest" of a document list, "-" for none: equal lists print equal cells.
std::string DocumentsCell(const std::optional<std::vector<int32_t>>& documents);

// "median/p99" in milliseconds, with the number of timed runs when they were cut to kSlowRuns;
// "-" for no answer.
std::string Milliseconds(const Answer& answer);

// The median of values; 0 for none.
double Median(std::vector<double> values);
