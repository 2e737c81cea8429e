#include "service/server/local_server.h"

#include <new>

#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "platform/clock.h"
#include "service/client/data_source.h"
#include "service/library/book_store.h"
#include "service/request/request_services.h"
#include "service/server/request_dispatch.h"
#include "service/server/server_reply.h"

namespace {

CString ProgramFolder() {
  CDataSource* source = CDataSource::CurrentInstance();
  return source ? source->GetProgramFolder() : CString();
}

// One line per request, refused ones included; without a connection or a data folder there
// is no log to write to.
void WriteRequestLogLine(const CServerRequest& request, uint32_t clientAddress, int64_t arrival) {
  CDataSource* source = CDataSource::CurrentInstance();
  if (!source || source->GetDataFolder().IsEmpty()) return;
  source->LogRequest(clientAddress, arrival, request.GetUserName(), request.GetVerbText(), request.GetLogText());
}

// Gives the handlers the name of the requesting account's client.
void AddClientName(CServerRequest& request) {
  if (request.GetUserId() <= 0) return;
  CString name;
  if (GetRequestServices().FindClientNameOfUser(request.GetUserId(), &name)) request.SetParam(u"client", name);
}

int RunAndReply(CServerRequest& request, CServerResponse* response, int& kind, CString& contentType, int& length,
                std::unique_ptr<BYTE[]>& buffer) {
  if (!response) return status::kBadParameter;
  const int status = RunHandlerLocked(request, *response);
  if (status != 0) return status;
  return BuildReply(request, *response, ProgramFolder(), kind, contentType, length, buffer);
}

int Serve(const CString& text, uint32_t clientAddress, int& kind, CString& contentType, int& length,
          std::unique_ptr<BYTE[]>& buffer) {
  CScopedLock hold(&CBookStore::GetLock());
  const int64_t arrival = orvi::NowSeconds();
  CServerRequest request;
  const int parsed = request.ParseRequest(text, clientAddress);
  WriteRequestLogLine(request, clientAddress, arrival);
  AddClientName(request);
  if (parsed != 0) return ReplyLogonRequired(parsed, text, clientAddress, kind, contentType, length, buffer);
  std::unique_ptr<CServerResponse> response = CreateHandler(request, clientAddress);
  return RunAndReply(request, response.get(), kind, contentType, length, buffer);
}

}  // namespace

int ServeLocalRequest(const CString& text, uint32_t clientAddress, int& kind, CString& contentType, int& length,
                      std::unique_ptr<BYTE[]>& buffer) {
  length = 0;
  buffer.reset();
  try {
    const int status = Serve(text, clientAddress, kind, contentType, length, buffer);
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

int RunHandlerLocked(const CServerRequest&, CServerResponse& response) {
  CScopedLock hold(&CBookStore::GetLock());
  return response.Process();
}

int ReplyLogonRequired(int status, const CString& text, uint32_t clientAddress, int& kind, CString& contentType,
                       int& length, std::unique_ptr<BYTE[]>& buffer) {
  length = 0;
  buffer.reset();
  CScopedLock hold(&CBookStore::GetLock());
  CServerRequest request;
  request.ParseRequest(text, clientAddress);
  AddClientName(request);
  std::unique_ptr<CServerResponse> response = CreateLogonResponse(request, status);
  return RunAndReply(request, response.get(), kind, contentType, length, buffer);
}
