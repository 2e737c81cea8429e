/*
 * Starts lighttpd and tinyproxy as child processes for a test and offers small socket helpers to
 * probe them. Both servers follow one path: find the program, pick a free port, write a
 * configuration into the temporary folder, spawn through PeerProcess and wait until the port
 * accepts a connection. If the port does not open, the whole round is repeated with a new port.
 * Afterwards the requests are read back from log files in the same folder. Start must succeed
 * before the URLs mean anything, since they are built from m_port.
 */
#include "tests/support/http_peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/test_files.h"

extern char** environ;

namespace orvi::test {

namespace {

// More than one attempt, because another process can take the port between FreeLoopbackPort
// closing it and the server binding it.
constexpr int kStartAttempts = 3;
constexpr int kStartTimeoutMs = 10000;

// Port and address go in network byte order. Port 0 makes bind pick a free port.
sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool CanConnect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address = Loopback(port);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// Keeps the last 2000 bytes, since the reason for a failed start stands near the end of a log.
std::string Tail(const std::string& text) { return text.size() > 2000 ? text.substr(text.size() - 2000) : text; }

}  // namespace

// Binds to port 0, asks the system which port it chose and gives it up again. Returns 0 on
// failure.
int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

std::string RawHttpHead(int port, const std::string& target) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string();
  // Limits each recv to 10 seconds, so a silent server ends the read loop instead of hanging the
  // test.
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address = Loopback(port);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a write to a closed connection into an error; SIGPIPE would end the whole
    // test process.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      ssize_t n = 0;
      // Looks for the blank line in everything received so far, as it may be split over two reads.
      // Body bytes that came along are cut off below; if the blank line never arrives, what did
      // come is returned.
      while (answer.find("\r\n\r\n") == std::string::npos && (n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
        answer.append(buffer, static_cast<size_t>(n));
      }
    }
  }
  close(fd);
  const size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? answer : answer.substr(0, end);
}

std::string FindProgram(const std::string& name) {
  std::string folders = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Added after PATH, so PATH wins, yet servers in an sbin folder are found when the user's PATH
  // leaves those out.
  folders += ":/usr/sbin:/usr/bin:/sbin:/bin";
  std::stringstream list(folders);
  std::string folder;
  while (std::getline(list, folder, ':')) {
    // An empty PATH entry traditionally means the current folder; it is not searched here.
    if (folder.empty()) continue;
    const std::string path = folder + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return std::string();
}

PeerProcess::~PeerProcess() { Stop(); }

// Ends a child started earlier first, so one object owns at most one process. argv must hold at
// least the program's path.
bool PeerProcess::Start(const std::vector<std::string>& argv, const std::string& logPath, std::string* error) {
  Stop();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Appending keeps the output of earlier attempts, and lets a server that opens the same file as
  // its own log write beside this descriptor without overwriting.
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // Must follow the open of descriptor 1, which it copies; file actions run in the order they were
  // added.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const int rc = posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // posix_spawn leaves the pid unspecified on failure, and Stop must not signal such a value.
    m_pid = -1;
    *error = "cannot start " + argv[0];
    return false;
  }
  return true;
}

bool PeerProcess::WaitForPort(int port, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    // Looks at the child before the port: if it ended because the port was taken, a connection
    // would reach the other program and look like success. waitpid has then reaped the child, so
    // m_pid is reset to keep Stop from signalling a pid that the system may reuse.
    if (m_pid <= 0 || waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      return false;
    }
    if (CanConnect(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void PeerProcess::Stop() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  int status = 0;
  // Gives the process 250 rounds of 20 ms, about 5 seconds, to end after SIGTERM. Then it is
  // killed and waited for, which leaves no zombie behind.
  for (int i = 0; i < 250; ++i) {
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(m_pid, SIGKILL);
  waitpid(m_pid, &status, 0);
  m_pid = -1;
}

CgiWebServer::CgiWebServer(std::string keyHex) {
  std::string python = FindProgram("python3");
  // The system's python3 takes precedence over one found through PATH. A missing interpreter is
  // kept in m_missing, because the constructor cannot report it; Start does.
  if (access("/usr/bin/python3", X_OK) == 0) python = "/usr/bin/python3";
  if (python.empty()) m_missing = "python3 is not installed";
  m_program = {SourceDir() + "/tests/peers/orvi_cgi.py",
               python,
               {{"ORVI_PEER_KEY", keyHex}, {"ORVI_PEER_LOG", m_folder.Join("requests.log")}}};
}

CgiWebServer::CgiWebServer(CgiProgram program) : m_program(std::move(program)) {}

// Call it once per object: the CGI link stays in the folder, and making it again would fail
// because it exists.
bool CgiWebServer::Start(std::string* error) {
  const std::string lighttpd = FindProgram("lighttpd");
  if (lighttpd.empty()) {
    *error = "lighttpd is not installed (tools/install_deps.sh installs it)";
    return false;
  }
  if (!m_missing.empty()) {
    *error = m_missing;
    return false;
  }
  if (access(m_program.path.c_str(), R_OK) != 0) {
    *error = "missing " + m_program.path;
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(m_folder.Join("root/cgi-bin2"), ec);
  // The link carries the .exe name that cgi.assign below maps to the interpreter. If the folder
  // could not be created, this call fails too, so one check of ec covers both.
  std::filesystem::create_symlink(m_program.path, m_folder.Join("root/cgi-bin2/OrviCgi.exe"), ec);
  if (ec) {
    *error = "cannot link the CGI: " + ec.message();
    return false;
  }
  std::string environment;
  for (const auto& [name, value] : m_program.environment) {
    // Two variables A=1 and B=2 become "A" => "1", "B" => "2". Nothing is escaped, so names and
    // values must not contain double quotes.
    environment += (environment.empty() ? "\"" : ", \"") + name + "\" => \"" + value + "\"";
  }
  const std::string log = m_folder.Join("lighttpd.log");
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    m_port = FreeLoopbackPort();
    std::ostringstream config;
    config << "server.document-root = \"" << m_folder.Join("root") << "\"\n"
           << "server.bind = \"127.0.0.1\"\n"
           << "server.port = " << m_port << "\n"
           << "server.modules = (\"mod_cgi\", \"mod_setenv\")\n"
           << "server.errorlog = \"" << log
           << "\"\n"
           // Bodies are passed on as the CGI writes them (chunked when it gives no length),
           // and every connection is closed after its answer.
           << "server.stream-response-body = 1\n"
           << "server.max-keep-alive-requests = 0\n"
           << "cgi.assign = (\".exe\" => \"" << m_program.interpreter << "\")\n"
           << "setenv.add-environment = (" << environment << ")\n";
    const std::string configPath = m_folder.Join("lighttpd.conf");
    if (!WriteFileBytes(configPath, config.str())) {
      *error = "cannot write " + configPath;
      return false;
    }
    // -D keeps lighttpd in the foreground. As a daemon its first process would exit, and
    // WaitForPort would take that for a failed start.
    if (!m_process.Start({lighttpd, "-D", "-f", configPath}, log, error)) return false;
    if (m_process.WaitForPort(m_port, kStartTimeoutMs)) return true;
    m_process.Stop();
  }
  *error = "lighttpd did not come up: " + Tail(ReadFileBytes(log));
  return false;
}

std::string CgiWebServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

std::vector<std::string> CgiWebServer::RequestLog() const {
  const std::string path = m_folder.Join("requests.log");
  std::vector<std::string> lines;
  // No file means that the CGI has logged nothing yet, which is an empty list and not an error.
  if (access(path.c_str(), R_OK) != 0) return lines;
  std::stringstream text(ReadFileBytes(path));
  std::string line;
  while (std::getline(text, line)) lines.push_back(line);
  return lines;
}

AuthProxy::AuthProxy(std::string user, std::string password)
    : m_user(std::move(user)), m_password(std::move(password)) {}

// Retries like CgiWebServer::Start. Console output goes to its own file beside the proxy's log,
// and the error text quotes the tail of both, since an early failure may reach just one of them.
bool AuthProxy::Start(std::string* error) {
  const std::string tinyproxy = FindProgram("tinyproxy");
  if (tinyproxy.empty()) {
    *error = "tinyproxy is not installed (tools/install_deps.sh installs it)";
    return false;
  }
  const std::string log = m_folder.Join("tinyproxy.log");
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    m_port = FreeLoopbackPort();
    std::ostringstream config;
    config << "Port " << m_port << "\n"
           << "Listen 127.0.0.1\n"
           << "Timeout 30\n"
           << "LogFile \"" << log << "\"\n"
           << "LogLevel Info\n"
           << "MaxClients 20\n"
           << "Allow 127.0.0.1\n"
           << "BasicAuth " << m_user << " " << m_password << "\n"
           << "DisableViaHeader Yes\n";
    const std::string configPath = m_folder.Join("tinyproxy.conf");
    if (!WriteFileBytes(configPath, config.str())) {
      *error = "cannot write " + configPath;
      return false;
    }
    if (!m_process.Start({tinyproxy, "-d", "-c", configPath}, m_folder.Join("tinyproxy.out"), error)) return false;
    if (m_process.WaitForPort(m_port, kStartTimeoutMs)) return true;
    m_process.Stop();
  }
  *error = "tinyproxy did not come up: " + Tail(ReadFileBytes(m_folder.Join("tinyproxy.out"))) +
           Tail(ReadFileBytes(log));
  return false;
}

std::string AuthProxy::Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::string AuthProxy::Log() const { return ReadFileBytes(m_folder.Join("tinyproxy.log")); }

int AuthProxy::RequestCount() const {
  const std::string log = Log();
  int count = 0;
  // Counts the log entries containing "Request (" and so depends on the log level set in Start.
  // Searching on from at + 1 steps past the entry just counted.
  for (size_t at = log.find("Request ("); at != std::string::npos; at = log.find("Request (", at + 1)) ++count;
  return count;
}

}  // namespace orvi::test
