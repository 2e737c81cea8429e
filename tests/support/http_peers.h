// Real HTTP peers for the tests, on 127.0.0.1 only: lighttpd serving the test CGI
// (tests/peers/orvi_cgi.py) and tinyproxy asking for Basic authentication. Each object
// starts its own server with a private configuration in a temporary folder and stops it
// when it goes. A missing program is an error, never a reason to skip.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_paths.h"

namespace orvi::test {

// A port on 127.0.0.1 that was free a moment ago.
int FreeLoopbackPort();

// One child process; SIGTERM and a wait when stopped or destroyed.
class PeerProcess {
 public:
  PeerProcess() = default;
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Starts argv[0] (a full path) with stdout and stderr appended to logPath; false with
  // *error set when it cannot be started.
  bool Start(const std::vector<std::string>& argv, const std::string& logPath, std::string* error);
  // True once a connection to 127.0.0.1:port succeeds within timeoutMs; false when the
  // process ends first or the time runs out.
  bool WaitForPort(int port, int timeoutMs);
  void Stop();

 private:
  pid_t m_pid = -1;
};

// The status line and headers of "GET <target> HTTP/1.1" sent to 127.0.0.1:port by hand, so
// that a test can see how the server framed its answer; empty when nothing came.
std::string RawHttpHead(int port, const std::string& target);

// The full path of a program, looked up in PATH and the system folders; empty when absent.
std::string FindProgram(const std::string& name);

// The program behind /cgi-bin2/OrviCgi.exe: its full path, the interpreter that runs it
// (empty: it runs itself) and the environment variables lighttpd hands it.
struct CgiProgram {
  std::string path;
  std::string interpreter;
  std::vector<std::pair<std::string, std::string>> environment;
};

// lighttpd with /cgi-bin2/OrviCgi.exe run by the test CGI, or by another program.
class CgiWebServer {
 public:
  // keyHex: the made-up 16-byte reply key as 32 hex digits, handed to the CGI.
  explicit CgiWebServer(std::string keyHex);
  explicit CgiWebServer(CgiProgram program);
  // False with *error set (what is missing, or the server's log) when it does not come up.
  bool Start(std::string* error);
  int port() const { return m_port; }
  // "http://127.0.0.1:<port>/".
  std::string BaseUrl() const;
  // The request URIs the CGI received, in order, as they arrived.
  std::vector<std::string> RequestLog() const;

 private:
  CgiProgram m_program;
  std::string m_missing;  // why the program cannot run
  TempFolder m_folder;
  PeerProcess m_process;
  int m_port = 0;
};

// tinyproxy on 127.0.0.1 that answers 407 to requests without credentials.
class AuthProxy {
 public:
  AuthProxy(std::string user, std::string password);
  bool Start(std::string* error);
  // "http://127.0.0.1:<port>".
  std::string Url() const;
  // The lines of the proxy's log.
  std::string Log() const;
  // How many requests reached the proxy (refused ones included).
  int RequestCount() const;

 private:
  std::string m_user;
  std::string m_password;
  TempFolder m_folder;
  PeerProcess m_process;
  int m_port = 0;
};

}  // namespace orvi::test
