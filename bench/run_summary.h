// What a benchmark program needs to print, after its table, figures that compare its own
// benchmarks of this one run (ratios against an anchor), so that no ratio is worked out by hand
// from runs made at different times. A program includes this, defines PrintSummary and calls
// RunWithSummary from its main; the console table prints as usual.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The mean real time of one iteration of each benchmark of the run, in seconds, by its name and
// arguments ("Write/pread_pwrite/1024", whatever minimum time it ran with), averaged over
// repetitions; failed runs are left out.
class CRunTimes {
 public:
  void Add(const std::string& name, double seconds) {
    Entry& entry = m_times[name];
    entry.sum += seconds;
    ++entry.count;
  }
  // The time of the benchmark; false when it did not run or failed.
  bool Find(const std::string& name, double* seconds) const {
    const auto found = m_times.find(name);
    if (found == m_times.end()) return false;
    *seconds = found->second.sum / found->second.count;
    return true;
  }

 private:
  struct Entry {
    double sum = 0;
    int count = 0;
  };
  std::map<std::string, Entry> m_times;
};

// The console reporter, also keeping each run's time.
class CRecordingReporter : public benchmark::ConsoleReporter {
 public:
  explicit CRecordingReporter(CRunTimes* times) : m_times(times) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
        const std::string& args = run.run_name.args;
        const std::string name = run.run_name.function_name + (args.empty() ? "" : "/" + args);
        m_times->Add(name, run.real_accumulated_time / static_cast<double>(run.iterations));
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  CRunTimes* m_times;
};

// "met" when a time is below its target, else "not met".
inline const char* BelowTarget(double time, double target) { return time < target ? "met" : "not met"; }

// Prints how the time of benchmark (a name taking the size as its argument) grew from the few to
// the many, named what: "<label>: <few> <what> <ms> ms, <many> <what> <ms> ms, ratio <r>x (<n>x the
// <what>)". Nothing when either did not run.
inline void PrintGrowth(const CRunTimes& times, const char* label, const std::string& benchmark, int few, int many,
                        const char* what) {
  double fewTime = 0;
  double manyTime = 0;
  if (!times.Find(benchmark + "/" + std::to_string(few), &fewTime) ||
      !times.Find(benchmark + "/" + std::to_string(many), &manyTime)) {
    return;
  }
  std::printf("\n%s: %d %s %.2f ms, %d %s %.2f ms, ratio %.1fx (%dx the %s)\n", label, few, what, fewTime * 1e3, many,
              what, manyTime * 1e3, manyTime / fewTime, many / few, what);
}

// Runs the benchmarks the command line selects, printing the usual table, then calls
// printSummary with their times. The program's exit status.
template <class PrintSummary>
int RunWithSummary(int argc, char** argv, PrintSummary printSummary) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CRunTimes times;
  CRecordingReporter reporter(&times);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(times);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
