// Time samples of the benchmark programs that have a main of their own (not Google Benchmark):
// the seconds since a point, and percentiles of a set of samples.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

// Seconds from since to now, on the steady clock.
inline double SecondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The nearest-rank percentile of samples (not empty), fraction in 0..1.
inline double Percentile(std::vector<double> samples, double fraction) {
  std::sort(samples.begin(), samples.end());
  const size_t rank = static_cast<size_t>(fraction * static_cast<double>(samples.size()) + 0.999999);
  return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}

// The machine's load averages over 1, 5 and 15 minutes ("12.30 11.20 9.80"), "-" where they
// cannot be read: times taken on a shared machine mean little without them.
inline std::string LoadAverage() {
  double load[3];
  if (getloadavg(load, 3) != 3) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

// "p50/p99" of the samples (not empty), in milliseconds.
inline std::string Cell(const std::vector<double>& ms) {
  char cell[48];
  std::snprintf(cell, sizeof cell, "%.3f/%.3f", Percentile(ms, 0.5), Percentile(ms, 0.99));
  return cell;
}

}  // namespace bench
