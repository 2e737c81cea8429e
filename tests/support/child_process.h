// A helper program run by a test: reference peers, servers on loopback.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvi::test {

// Starts argv[0] (looked up in PATH) with pipes on its standard input and output; its
// standard error is the test's. The destructor closes the input pipe, waits up to two
// seconds for the program to end and then kills it. One thread uses the object.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // True when the program was started.
  bool running() const { return m_pid > 0; }
  // The next line of its output without the line end; false when none arrives within
  // timeoutMs or the output ends.
  bool ReadLine(std::string* line, int timeoutMs);
  // Writes the line and a line end to its input; false when it cannot be written whole.
  bool WriteLine(const std::string& line);
  // Closes its input (the peers end on that), waits up to timeoutMs and kills it when it is
  // still there. The exit status, or -1 when it was killed or never started.
  int Stop(int timeoutMs = 2000);

 private:
  pid_t m_pid = -1;
  int m_in = -1;   // its standard input
  int m_out = -1;  // its standard output
  std::string m_pending;
};

}  // namespace orvi::test
