/*
 * Builds answers whose body and status are fixed at construction through the base class setters,
 * so Process has no work left and can be called repeatedly.
 */
#include "service/server/message_response.h"

#include "common/xml_escape.h"

CMessageResponse::CMessageResponse(const CServerRequest& request, int status, const CString& message)
    : CServerResponse(request) {
  if (GetRequest().GetParam(u"client_type") == u"reader") {
    SetBody(status, message, u"text/html");
  } else {
    SetXmlBody(status, message);
  }
}

std::unique_ptr<CMessageResponse> CMessageResponse::ErrorPage(const CServerRequest& request, int status,
                                                              const CString& message) {
  // Uses new because the constructor taking only a request is private, and std::make_unique could
  // not call it.
  std::unique_ptr<CMessageResponse> page(new CMessageResponse(request));
  page->SetBody(status,
                FormatText(u"<body BGCOLOR=\"#b9cce1\"><p>&nbsp;</p><p>&nbsp;</p><p>&nbsp;</p><p>&nbsp;</p>"
                           u"<p align = \"center\" >%s</p></body>",
                           EscapeXmlText(message)),
                u"text/html");
  return page;
}

int CMessageResponse::Process() { return m_status; }
