// A full CPU load that a benchmark makes itself, for a row measured on a machine with every
// processor busy: one spinning thread per hardware thread, at the same priority as the work
// measured, from the making of the object to its destruction.
#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace bench {

class CCpuLoad {
 public:
  CCpuLoad() {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < threads; ++i) {
      m_threads.emplace_back([this] {
        unsigned spin = 0;
        while (!m_stop.load(std::memory_order_relaxed)) spin = spin * 1664525u + 1013904223u;
        m_sink.fetch_add(spin, std::memory_order_relaxed);
      });
    }
  }
  ~CCpuLoad() {
    m_stop = true;
    for (std::thread& thread : m_threads) thread.join();
  }
  CCpuLoad(const CCpuLoad&) = delete;
  CCpuLoad& operator=(const CCpuLoad&) = delete;

  int Threads() const { return static_cast<int>(m_threads.size()); }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<unsigned> m_sink{0};  // keeps the spinning from being optimised away
  std::vector<std::thread> m_threads;
};

}  // namespace bench
