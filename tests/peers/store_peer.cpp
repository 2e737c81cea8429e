// A library server for the tests, on 127.0.0.1 only, answering from a real store folder
// through the in-process request server, so that the socket and CGI connections can be
// run against the same answers as the local connection.
//
//   orvi_store_peer serve --user DIR --program DIR --data DIR [--time SECONDS]
//       Starts the offline mode on the folders (the cipher settings of the per-user folder),
//       listens on 127.0.0.1 at a port of the system's choosing and prints "PORT <n>". Each
//       socket frame is answered: message 1007 through ServeLocalRequest from the address
//       the frame came from (while the store imports, with the local connection's waiting
//       reply), 1008-1011 through the local connection's cache and import. With --time the
//       clock stands still at that time. Each line of its input is a command, answered with
//       "DONE <status>" once carried out: "compact" rebuilds the store from its packages
//       (ScanPackages: a compaction run to its end; 0 or -1), "import on" and "import off"
//       begin and end an import (BeginImport, EndImport). Ends when its input closes.
//   orvi_store_peer, run as a CGI program (REQUEST_URI set)
//       Reads the query of REQUEST_URI (lighttpd rewrites invalid %-sequences in
//       QUERY_STRING, and the requests carry "%uXXXX"), leaves out the CGI's own pairs
//       "__USER_ID" and "__tickcount", and hands the rest as message 1007 to the serving
//       peer at ORVI_PEER_PORT, with the keys of the per-user folder ORVI_PEER_USER. A
//       log-in is answered with its plain text in UTF-8, every other reply with its bytes
//       enciphered in whole 8-byte blocks under the CGI reply key; a refused request gets
//       HTTP status 500. Diagnostics go to the folder ORVI_PEER_LOG_FOLDER.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/cast128.h"
#include "common/cipher_settings.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "platform/byte_order.h"
#include "platform/clock.h"
#include "service/client/socket_connection.h"
#include "service/client/socket_frame.h"
#include "service/library/book_store.h"
#include "service/local/local_start.h"
#include "service/server/local_server.h"

namespace {

// Larger payloads end the connection: the peer never allocates what a header merely claims.
constexpr uint32_t kMaxPayload = 64u * 1024 * 1024;

bool ReadExact(int fd, BYTE* data, size_t n) {
  for (size_t done = 0; done < n;) {
    const ssize_t got = recv(fd, data + done, n - done, 0);
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

bool WriteExact(int fd, const BYTE* data, size_t n) {
  for (size_t done = 0; done < n;) {
    const ssize_t sent = send(fd, data + done, n - done, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    done += static_cast<size_t>(sent);
  }
  return true;
}

// The frames of one client connection, one after the other.
class FrameServer {
 public:
  FrameServer(CLocalConnection& connection, const BYTE* key) : m_connection(connection) {
    std::memcpy(m_key, key, sizeof m_key);
  }

  void Serve(int fd, uint32_t address) {
    BYTE header[kFrameHeaderSize];
    CRequestHeader request;
    while (ReadExact(fd, header, sizeof header) && ParseRequestHeader(header, m_key, &request) &&
           request.payloadLength <= kMaxPayload) {
      std::vector<BYTE> payload(request.payloadLength);
      if (!ReadExact(fd, payload.data(), payload.size())) break;
      DecryptChunks64(payload.data(), static_cast<int>(payload.size()), m_key);
      CPacketWriter reply;
      const int status = Answer(request.messageId, payload, address, &reply);
      if (!SendReply(fd, status, reply)) break;
    }
    close(fd);
  }

 private:
  int Answer(uint32_t message, const std::vector<BYTE>& payload, uint32_t address, CPacketWriter* reply) {
    const BYTE* body = payload.data();
    const size_t n = payload.size();
    int32_t transfer = 0, kind = 0, file = 0, piece = 0, target = 0;
    ReadPacketInt(body, n, kTagTransferNumber, &transfer);
    ReadPacketInt(body, n, kTagFileKind, &kind);
    ReadPacketInt(body, n, kTagFileNumber, &file);
    ReadPacketInt(body, n, kTagPieceIndex, &piece);
    ReadPacketInt(body, n, kTagTargetNumber, &target);
    switch (message) {
      case kMessageSendRequest: {
        CString text;
        if (!ReadPacketText(body, n, kTagRequestText, &text)) return status::kBadParameter;
        int replyKind = 0, length = 0;
        CString type;
        std::unique_ptr<BYTE[]> buffer;
        const int status = m_connection.IsImporting() ? m_connection.SendRequest(text, replyKind, type, length, buffer)
                                                      : ServeLocalRequest(m_connection.GetServerContext(), text,
                                                                          address, replyKind, type, length, buffer);
        if (status == 0) {
          reply->AddBytes(kTagData, buffer.get(), length);
          reply->AddText(kTagContentType, type);
        }
        return status;
      }
      case kMessageClearCache: {
        const int status = m_connection.ClearCache(transfer);
        reply->AddInt(kTagTransferNumber, transfer);
        return status;
      }
      case kMessageNewCacheFile: {
        const int status = m_connection.NewCacheFile(transfer, kind, file);
        reply->AddInt(kTagFileNumber, file);
        return status;
      }
      case kMessageWriteCacheFile: {
        const BYTE* data = nullptr;
        uint32_t length = 0;
        if (!ReadPacketBytes(body, n, kTagData, &data, &length)) return status::kBadParameter;
        return m_connection.WriteCacheFile(transfer, kind, file, piece, static_cast<int>(length), data);
      }
      case kMessageImportPackage: return m_connection.ImportPackage(transfer, kind, file, target);
      default: return status::kBadParameter;
    }
  }

  // The 12-byte plain header and, when the writer holds fields, the body chunk-enciphered.
  bool SendReply(int fd, int status, const CPacketWriter& writer) {
    std::vector<BYTE> body;
    if (!writer.Buffer().empty() && writer.Buffer().size() > static_cast<size_t>(kPacketHeaderSize)) {
      body = writer.Buffer().bytes();
      EncryptChunks64(body.data(), static_cast<int>(body.size()), m_key);
    }
    std::vector<BYTE> frame(kReplyHeaderSize);
    orvi::StoreLE32(frame.data() + 4, static_cast<uint32_t>(status));
    orvi::StoreLE32(frame.data() + 8, static_cast<uint32_t>(body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
    return WriteExact(fd, frame.data(), frame.size());
  }

  CLocalConnection& m_connection;
  BYTE m_key[16];
};

std::optional<std::string> Option(int argc, char** argv, const std::string& name) {
  for (int i = 2; i + 1 < argc; ++i) {
    if (argv[i] == name) return std::string(argv[i + 1]);
  }
  return std::nullopt;
}

int Serve(int argc, char** argv) {
  const auto user = Option(argc, argv, "--user");
  const auto program = Option(argc, argv, "--program");
  const auto data = Option(argc, argv, "--data");
  if (!user || !program || !data) {
    std::cerr << "serve needs --user, --program and --data\n";
    return 2;
  }
  std::optional<orvi::ScopedFakeClock> clock;
  if (const auto time = Option(argc, argv, "--time")) clock.emplace(std::stoll(*time));

  CCipherSettings cipher;
  CString problem;
  if (LoadCipherSettings(CString::FromUtf8(*user), &cipher, &problem) != 0) {
    std::cerr << "cipher settings: " << problem.ToUtf8() << "\n";
    return 1;
  }
  CLocalConnectionSettings settings;
  settings.confirmation = [](const CString&) { return true; };
  std::unique_ptr<CLocalConnection> connection;
  const int started = StartLocalConnection(CString::FromUtf8(*user), CString::FromUtf8(*program),
                                           CString::FromUtf8(*data), settings, &connection, &problem);
  if (started != 0) {
    std::cerr << "start: " << started << " " << problem.ToUtf8() << "\n";
    return 1;
  }

  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    std::perror("listen");
    return 1;
  }
  std::cout << "PORT " << ntohs(address.sin_port) << std::endl;

  FrameServer server(*connection, cipher.framingKey);
  std::thread([listener, &server] {
    for (;;) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::thread(&FrameServer::Serve, &server, fd, ntohl(from.sin_addr.s_addr)).detach();
    }
  }).detach();

  for (std::string line; std::getline(std::cin, line);) {
    int status = status::kBadParameter;
    if (line == "compact") status = connection->ScanPackages(1) ? 0 : -1;
    if (line == "import on") status = connection->BeginImport();
    if (line == "import off") status = connection->EndImport();
    std::cout << "DONE " << status << std::endl;
  }
  // No request is half served when the process goes.
  CScopedLock lock(&CBookStore::GetLock());
  std::fflush(nullptr);
  std::_Exit(0);
}

// The query without the CGI's own pairs.
std::string ServerRequestOfQuery(const std::string& query) {
  std::string text;
  size_t start = 0;
  while (start < query.size()) {
    size_t end = query.find('@', start);
    end = end == std::string::npos ? query.size() : end + 1;
    const std::string pair = query.substr(start, end - start);
    if (pair.rfind("__USER_ID~", 0) != 0 && pair.rfind("__tickcount~", 0) != 0) text += pair;
    start = end;
  }
  return text;
}

void WriteCgiAnswer(const char* status, const CString& type, const BYTE* body, size_t n) {
  std::printf("Status: %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\n\r\n", status, type.ToUtf8().c_str(), n);
  if (n > 0) std::fwrite(body, 1, n, stdout);
  std::fflush(stdout);
}

int AnswerCgi(const char* requestUri) {
  const char* userFolder = std::getenv("ORVI_PEER_USER");
  const char* port = std::getenv("ORVI_PEER_PORT");
  const char* logFolder = std::getenv("ORVI_PEER_LOG_FOLDER");
  CCipherSettings cipher;
  if (!userFolder || !port || LoadCipherSettings(CString::FromUtf8(userFolder), &cipher) != 0) {
    WriteCgiAnswer("500 Internal Server Error", u"text/plain", nullptr, 0);
    return 1;
  }
  const std::string uri(requestUri);
  const size_t question = uri.find('?');
  const std::string text = ServerRequestOfQuery(question == std::string::npos ? "" : uri.substr(question + 1));

  CSocketConnectionSettings settings;
  std::memcpy(settings.framingKey, cipher.framingKey, sizeof settings.framingKey);
  if (logFolder) settings.diagnosticsFolder = CString::FromUtf8(logFolder);
  CSocketConnection server(settings);
  int kind = 0, length = 0;
  CString type;
  std::unique_ptr<BYTE[]> buffer;
  if (!server.Init(u"127.0.0.1", u"127.0.0.1", std::atoi(port), u"", u"") ||
      server.SendRequest(CString::FromUtf8(text), kind, type, length, buffer) != 0) {
    WriteCgiAnswer("500 Internal Server Error", u"text/plain", nullptr, 0);
    return 0;
  }
  // The log-in reply is read as plain text, one byte a unit; without "encoding~utf16" it
  // comes as UTF-8.
  if (text.rfind("request~ZPM_LOGIN@", 0) != 0) EncryptBlocks(buffer.get(), length, cipher.cgiReplyKey);
  WriteCgiAnswer("200 OK", type, buffer.get(), static_cast<size_t>(length));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "serve") return Serve(argc, argv);
  if (const char* requestUri = std::getenv("REQUEST_URI")) return AnswerCgi(requestUri);
  std::cerr << "usage: orvi_store_peer serve --user DIR --program DIR --data DIR [--time SECONDS]\n";
  return 2;
}
