// CMessageResponse: an answer made in full when it is constructed, a message or the
// error page. Its Process returns the status it was made with, so a message made with a
// negative status ends the request with that status and no reply.
#pragma once

#include <memory>

#include "platform/cstring.h"
#include "service/server/server_response.h"

// The message of the error page for verbs that have no handler.
inline constexpr char16_t kBadRequestMessage[] = u"輸入的關鍵詞太長或不正確的請求";

class CMessageResponse : public CServerResponse {
 public:
  // The message form: for a request whose "client_type" is exactly "reader" the message
  // is a text body typed "text/html"; for any other request an XML body (SetXmlBody).
  CMessageResponse(const CServerRequest& request, int status, const CString& message);

  // The error page: a "text/html" text body
  // "<body BGCOLOR="#b9cce1"><p>&nbsp;</p>...<p align = "center" >message</p></body>"
  // with the message escaped. The caller owns the result.
  static std::unique_ptr<CMessageResponse> ErrorPage(const CServerRequest& request, int status, const CString& message);

  // The status the response was made with.
  int Process() override;

 private:
  explicit CMessageResponse(const CServerRequest& request) : CServerResponse(request) {}
};
