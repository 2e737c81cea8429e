/*
 * Spawns a program with its standard output on a pipe, reads the pipe until the idle marker line
 * comes, then notes the time and the resident memory and waits for the child to end. The order
 * matters: the memory can be read only while the process is still there, and a spawned child is
 * reaped whether it gave the marker or was killed.
 */
#include "bench/reader/child_run.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "bench/latency.h"
#include "ui/platform/idle_marker.h"

extern char** environ;

namespace {

// The environment with the variables added (a variable given replaces the inherited one).
std::vector<std::string> Environment(const std::vector<std::string>& variables) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // The name keeps its "=", so a given "HOME=/x" replaces the inherited "HOME=..." but leaves
    // "HOMEPAGE=..." alone.
    const std::string name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& variable : variables) replaced = replaced || variable.rfind(name, 0) == 0;
    if (!replaced) result.push_back(text);
  }
  result.insert(result.end(), variables.begin(), variables.end());
  return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  // The pointers lead into the strings of texts, which must stay alive and unchanged until the
  // spawn is done.
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads the child's output until the marker line; false at end of output or after the limit.
bool WaitForMarker(int fd, std::chrono::steady_clock::time_point start, double limitSeconds) {
  std::string output;
  const std::string marker = std::string(kIdleMarkerLine) + "\n";
  // The search runs over all output so far, so a marker split between two reads is still found.
  while (output.find(marker) == std::string::npos) {
    const double left = limitSeconds - bench::SecondsSince(start);
    if (left <= 0) return false;
    pollfd wanted{fd, POLLIN, 0};
    // The extra millisecond keeps a short remainder from becoming a zero timeout; a poll that
    // times out returns to the limit check above.
    if (poll(&wanted, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
    char chunk[512];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) return false;
    output.append(chunk, static_cast<size_t>(got));
  }
  return true;
}

// The child's exit status once it ends; -1 when it was killed at the limit.
int Reap(pid_t pid, double limitSeconds) {
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  // The limit counts from the call to Reap, not from the spawn.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (bench::SecondsSince(start) > limitSeconds) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

double ResidentMb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The figure is in kB and stod stops at the unit: "2048 kB" gives 2.
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

CChildRun RunToIdle(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& variables, double limitSeconds) {
  CChildRun run;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    run.problem = "no pipe";
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::vector<std::string> argumentTexts{program};
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environmentTexts = Environment(variables);
  std::vector<char*> argv = Pointers(argumentTexts);
  std::vector<char*> envp = Pointers(environmentTexts);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // With this copy of the writing end open, the read would never report end of output after the
  // child exits.
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    // posix_spawn returns the error number itself, so errno is not consulted.
    run.problem = program + ": " + std::strerror(spawned);
    return run;
  }
  run.marked = WaitForMarker(pipeEnds[0], start, limitSeconds);
  run.seconds = bench::SecondsSince(start);
  if (run.marked) run.residentMb = ResidentMb(pid);
  if (!run.marked) {
    kill(pid, SIGKILL);
    run.problem = "no idle marker within the limit";
  }
  run.exitStatus = Reap(pid, limitSeconds);
  // Closed only after the child has ended, since a write to a pipe without a reader would raise
  // SIGPIPE in it.
  close(pipeEnds[0]);
  return run;
}
