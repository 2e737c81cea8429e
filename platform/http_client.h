// HTTP GET over libcurl: the stand-in for the WinInet session the connections used.
//
// Plain HTTP only, no redirects followed, no cache. A proxy, when set, is used with the
// proxy-authentication retry: a 407 answer is asked once more with the configured proxy
// credentials. Every wait is bounded by the settings below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvi {

struct HttpSettings {
  // "http://host:port" of the proxy; empty for a direct connection (the environment's
  // proxy variables are never read).
  std::string proxy;
  // Sent only on the retry after a 407; with an empty user the retry carries none.
  std::string proxyUser;
  std::string proxyPassword;
  // Connecting (name lookup included) may take this long.
  int connectTimeoutMs = 30000;
  // A transfer slower than lowSpeedLimit bytes per second for lowSpeedTimeSeconds is
  // abandoned; this bounds a stalled server.
  int lowSpeedLimit = 1;
  int lowSpeedTimeSeconds = 60;
  // The whole fetch, connecting and the proxy retry included, may take this long (0 or
  // less: no limit); this bounds a server that trickles its answer fast enough for the
  // low-speed rule. The default leaves room for a body at the cap at about 1 MB/s.
  int transferTimeoutMs = 300000;
  // Larger bodies are refused: by their Content-Length before any of the body is taken,
  // otherwise as soon as the bytes received pass the cap.
  uint64_t maxBodyBytes = 256ull * 1024 * 1024;
};

enum class HttpResult {
  kOk,         // an answer was read whole (any status code)
  kFailed,     // no answer: bad URL, refused or broken connection, protocol error
  kTimedOut,   // a connect, low-speed or transfer time-out
  kTooLarge,   // the body is beyond maxBodyBytes
  kShortBody,  // the connection ended before the announced or chunked end of the body
};

struct HttpResponse {
  int statusCode = 0;         // of the last answer; 0 when none came
  std::string contentType;    // the Content-Type header's value, empty when absent
  std::vector<uint8_t> body;  // the whole body when the result is kOk
};

// Fetches url (http:// only) with GET. kOk fills *response with the final answer, which
// may be a 407 when the retry was refused too; any other result leaves response's body
// empty. Any thread may call it; each call uses its own connection.
HttpResult HttpGet(const std::string& url, const HttpSettings& settings, HttpResponse* response);

}  // namespace orvi
