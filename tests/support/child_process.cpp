/*
 * Runs a helper program over two pipes and exchanges lines with it. ReadLine collects raw bytes in
 * m_pending and cuts lines from there, so bytes read past one line serve the next call. Stop ends
 * the conversation by closing the input, waits for the exit and kills the program at the deadline.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace orvi::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int in[2];
  int out[2];
  // With O_CLOEXEC the child gets just the copies made by dup2. Otherwise it would hold the write
  // end of its own input and not see that input end.
  if (argv.empty() || pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) m_pid = pid;
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends are closed here, as an open out[1] would keep ReadLine from seeing the output
  // end.
  close(in[0]);
  close(out[1]);
  m_in = in[1];
  m_out = out[0];
}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::ReadLine(std::string* line, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const size_t end = m_pending.find('\n');
    if (end != std::string::npos) {
      *line = m_pending.substr(0, end);
      m_pending.erase(0, end + 1);
      return true;
    }
    if (m_out < 0) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{m_out, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, and the deadline check above decides.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(m_out, buffer, sizeof buffer);
    if (n <= 0) {
      close(m_out);
      m_out = -1;
      return false;
    }
    m_pending.append(buffer, static_cast<size_t>(n));
  }
}

bool ChildProcess::WriteLine(const std::string& line) {
  const std::string text = line + "\n";
  // A pipe may take part of the text, so the rest is offered again.
  for (size_t done = 0; done < text.size();) {
    if (m_in < 0) return false;
    const ssize_t n = write(m_in, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

int ChildProcess::Stop(int timeoutMs) {
  if (m_in >= 0) close(m_in);
  m_in = -1;
  int result = -1;
  if (m_pid > 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(m_pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == m_pid) {
      result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
      kill(m_pid, SIGKILL);
      // Reaps the killed child, so no zombie stays behind.
      waitpid(m_pid, &status, 0);
    }
    // A second Stop, as from the destructor, then finds nothing to wait for.
    m_pid = -1;
  }
  if (m_out >= 0) close(m_out);
  m_out = -1;
  return result;
}

}  // namespace orvi::test
