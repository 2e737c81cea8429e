#include "service/server/local_server.h"

#include <new>

#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "platform/clock.h"
#include "service/request/request_services.h"
#include "service/server/request_dispatch.h"
#include "service/server/server_reply.h"

namespace {

// One line per request, refused ones included; without a connection or a data folder there
// is no log to write to.
void WriteRequestLogLine(const CServerContext& context, const CServerRequest& request, uint32_t clientAddress,
                         int64_t arrival) {
  CServerHost* host = context.Host();
  if (!host || host->GetDataFolder().IsEmpty()) return;
  host->LogRequest(clientAddress, arrival, request.GetUserName(), request.GetVerbText(), request.GetLogText());
}

// Gives the handlers the name of the requesting account's client.
void AddClientName(const CServerContext& context, CServerRequest& request) {
  if (request.GetUserId() <= 0) return;
  CString name;
  if (context.Services().FindClientNameOfUser(request.GetUserId(), &name)) request.SetParam(u"client", name);
}

int RunAndReply(CServerContext& context, CServerRequest& request, CServerResponse* response, int& kind,
                CString& contentType, int& length, std::unique_ptr<BYTE[]>& buffer) REQUIRES(context.StoreLock()) {
  if (!response) return status::kBadParameter;
  const int status = response->Process();
  if (status != 0) return status;
  return BuildReply(request, *response, context.ProgramFolder(), kind, contentType, length, buffer);
}

// The answer to the parsed request refused with status (non-zero) by parsing or the session
// check, by CreateLogonResponse (request_dispatch.h). 0 with a reply (a log-on page), or the
// status the log-on response gives, with no reply.
int ReplyLogonRequired(CServerContext& context, int status, CServerRequest& request, int& kind, CString& contentType,
                       int& length, std::unique_ptr<BYTE[]>& buffer) REQUIRES(context.StoreLock()) {
  length = 0;
  buffer.reset();
  std::unique_ptr<CServerResponse> response = CreateLogonResponse(context, request, status);
  return RunAndReply(context, request, response.get(), kind, contentType, length, buffer);
}

int Serve(CServerContext& context, const CString& text, uint32_t clientAddress, int& kind, CString& contentType,
          int& length, std::unique_ptr<BYTE[]>& buffer) EXCLUDES(context.StoreLock()) {
  CScopedLock hold(&context.StoreLock());
  // The store is made on first use, before parsing, which may already ask it.
  context.Store();
  const int64_t arrival = orvi::NowSeconds();
  CServerRequest request(context.Services());
  const int parsed = request.ParseRequest(text, clientAddress);
  WriteRequestLogLine(context, request, clientAddress, arrival);
  AddClientName(context, request);
  if (parsed != 0) return ReplyLogonRequired(context, parsed, request, kind, contentType, length, buffer);
  std::unique_ptr<CServerResponse> response = CreateHandler(context, request, clientAddress);
  return RunAndReply(context, request, response.get(), kind, contentType, length, buffer);
}

}  // namespace

int ServeLocalRequest(CServerContext& context, const CString& text, uint32_t clientAddress, int& kind,
                      CString& contentType, int& length, std::unique_ptr<BYTE[]>& buffer) {
  length = 0;
  buffer.reset();
  try {
    const int status = Serve(context, text, clientAddress, kind, contentType, length, buffer);
    if (status != 0) {
      length = 0;
      buffer.reset();
    }
    return status;
  } catch (const std::bad_alloc&) {
    length = 0;
    buffer.reset();
    return status::kBadParameter;
  }
}
