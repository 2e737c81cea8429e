/*
 * Performs each GET on a libcurl handle of its own. HttpGet sets the options, then
 * curl_easy_perform calls OnHeader and OnBody on the calling thread, and both record into one
 * Transfer on HttpGet's stack and stop the fetch once the size cap is passed. ResultOf turns
 * curl's code and that Transfer into an HttpResult. After a 407 with a proxy configured, the same
 * handle is performed a second time on what remains of the transfer time-out. The caller's
 * response is filled only when the last perform succeeds.
 */
#include "platform/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

namespace orvi {

namespace {

// Concurrent first callers wait in call_once until the global set-up has finished, so none creates
// a handle before it.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What one perform receives. Headers of every answer pass through (a proxy's 407, a
// 100 Continue); each status line starts a new answer.
struct Transfer {
  // Inclusive: a body of exactly cap bytes is accepted.
  uint64_t cap = 0;
  std::vector<uint8_t> body;
  // Set by a callback just before it aborts the perform; it tells ResultOf why curl reported an
  // error.
  bool tooLarge = false;
};

// Only text is folded to lower case, and only its ASCII letters, so prefix must be given in lower
// case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The value of a Content-Length line; false when it is not a plain decimal number.
bool ParseLength(std::string_view value, uint64_t* length) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  // libcurl hands over header lines with their line ending, which would otherwise fail the digit
  // check.
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
    value.remove_suffix(1);
  // Nineteen digits are at most 9999999999999999999, which fits in 64 bits (about 1.8e19), so the
  // loop below cannot overflow.
  if (value.empty() || value.size() > 19) return false;
  uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  *length = n;
  return true;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  Transfer* transfer = static_cast<Transfer*>(user);
  const size_t n = size * count;
  const std::string_view line(data, n);
  // An answer followed by another, such as a 407 before the authenticated one, must not leave its
  // bytes in front of the final body.
  if (StartsWithNoCase(line, "http/")) {
    transfer->body.clear();
  } else if (StartsWithNoCase(line, "content-length:")) {
    uint64_t length = 0;
    if (ParseLength(line.substr(15), &length) && length > transfer->cap) {
      transfer->tooLarge = true;
      return 0;  // aborts before any of the body is taken
    }
  }
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  Transfer* transfer = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Needed when no usable length was announced. With a cap of 1000 and 900 bytes held, a block of
  // 101 is refused without storing any of it.
  if (transfer->body.size() + n > transfer->cap) {
    transfer->tooLarge = true;
    return 0;
  }
  transfer->body.insert(transfer->body.end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + n);
  return n;
}

// What is left of the transfer time-out after the time spent, in CURLOPT_TIMEOUT_MS terms:
// 0 for no limit, otherwise at least 1.
long TimeLeftMs(int timeoutMs, std::chrono::steady_clock::time_point start) {
  if (timeoutMs <= 0) return 0;
  const auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // With 1000 ms allowed, 300 spent leaves 700, while 1200 spent gives 1 and not -200. It must not
  // reach 0, which libcurl takes as no limit.
  return static_cast<long>(std::max<int64_t>(1, timeoutMs - spent));
}

HttpResult ResultOf(CURLcode code, const Transfer& transfer) {
  // Checked first because a callback that returns 0 makes curl report a write error, which would
  // otherwise end up as kFailed.
  if (transfer.tooLarge) return HttpResult::kTooLarge;
  switch (code) {
    case CURLE_OK: return HttpResult::kOk;
    case CURLE_OPERATION_TIMEDOUT: return HttpResult::kTimedOut;
    case CURLE_PARTIAL_FILE: return HttpResult::kShortBody;
    default: return HttpResult::kFailed;
  }
}

}  // namespace

HttpResult HttpGet(const std::string& url, const HttpSettings& settings, HttpResponse* response) {
  const auto start = std::chrono::steady_clock::now();
  InitCurlOnce();
  *response = HttpResponse();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return HttpResult::kFailed;
  CURL* h = easy.get();
  // No cache on the way may answer in the server's place.
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Cache-Control: no-cache"));
  headers.reset(curl_slist_append(headers.release(), "Pragma: no-cache"));

  Transfer transfer;
  transfer.cap = settings.maxBodyBytes;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its time-outs, which would be unsuitable with calls from
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  // libcurl keeps this pointer and does not copy the list, so headers must live until the last
  // perform.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_PROXY, settings.proxy.c_str());
  // 0 would select libcurl's own default time-out here, and would switch the low-speed rule off in
  // the two options below.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1, settings.connectTimeoutMs)));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::max(1, settings.lowSpeedLimit)));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1, settings.lowSpeedTimeSeconds)));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, TimeLeftMs(settings.transferTimeoutMs, start));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (code == CURLE_OK && status == 407 && !settings.proxy.empty()) {
    if (!settings.proxyUser.empty()) {
      curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, settings.proxyUser.c_str());
      curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, settings.proxyPassword.c_str());
      // Lets libcurl choose among the methods the proxy offers, which can take more than one
      // request within the second perform.
      curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
    }
    // tooLarge needs no reset: CURLE_OK means that no callback aborted the first perform.
    transfer.body.clear();
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, TimeLeftMs(settings.transferTimeoutMs, start));
    code = curl_easy_perform(h);
    status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  }
  const HttpResult result = ResultOf(code, transfer);
  if (result != HttpResult::kOk) return result;
  response->statusCode = static_cast<int>(status);
  // The text belongs to the handle, so it is copied before easy is destroyed.
  const char* contentType = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType) {
    response->contentType = contentType;
  }
  response->body = std::move(transfer.body);
  return HttpResult::kOk;
}

}  // namespace orvi
