/*
 * Picks the response object for a request and leaves running it to the caller. CreateHandler
 * answers three verbs itself and sends the others through the route table and then the factory
 * registry, adding a stylesheet wrapper where the route and the template ask for one.
 * CreateLogonResponse serves refused requests with either a log-on page or a plain message.
 */
#include "service/server/request_dispatch.h"

#include "common/error_text.h"
#include "common/status_codes.h"
#include "common/xml_escape.h"
#include "service/request/request_services.h"
#include "service/server/message_response.h"
#include "service/server/request_handlers.h"
#include "service/server/xslt_response.h"

namespace {

// Shared by the two dead ends of the dispatch, a verb without a route and a kind without a
// factory.
std::unique_ptr<CServerResponse> BadRequestPage(const CServerRequest& request) {
  return CMessageResponse::ErrorPage(request, status::kBadParameter, kBadRequestMessage);
}

// The log-on page template of a web client type; null for any other type.
const char16_t* LogonTemplateOf(const CString& clientType) {
  if (clientType == u"web_client") return u"template.html.logon.client";
  if (clientType == u"web_modify") return u"template.html.logon.modify";
  if (clientType == u"web_manager") return u"template.html.logon.manager";
  if (clientType == u"web_reader") return u"template.html.logon.reader";
  return nullptr;
}

}  // namespace

std::unique_ptr<CServerResponse> CreateHandler(CServerContext& context, CServerRequest& request,
                                               uint32_t clientAddress) {
  const CString tmpl = request.GetParam(u"template");
  switch (request.GetVerb()) {
    case RequestVerb::kPing:
      context.Services().TouchSession(request.GetUserId(), request.GetSessionNumber());
      return std::make_unique<CMessageResponse>(request, 0, u"<message type='success'>操作成功！</message>");
    case RequestVerb::kLogout:
      context.Services().Logout(request.GetUserId(), request.GetSessionNumber());
      return std::make_unique<CMessageResponse>(request, 0, u"<message type='success'>操作完成！</message>");
    case RequestVerb::kGetHtml: {
      // The result element is written first: it stores the paging values that the
      // response's copy of the request then carries.
      const CString result = request.WriteResultXml(0, 0);
      return std::make_unique<CXsltResponse>(context.Templates(), request,
                                             WrapDataDocument(u"<data>" + result) + u"</data>", tmpl);
    }
    default: break;
  }
  RequestHandlerRoute route{};
  // The route is filled in only when the lookup succeeds, so it must not be read before this test.
  if (!FindRequestHandlerRoute(request.GetVerb(), &route)) return BadRequestPage(request);
  const RequestHandlerFactory factory = GetRequestHandlerFactory(route.kind);
  if (!factory) return BadRequestPage(request);
  // The factory is a copy taken from the registry, so it runs without the registry's mutex held.
  std::unique_ptr<CServerResponse> handler = factory(context, request, clientAddress);
  // Passed on as null, and kept away from the wrapper below.
  if (!handler) return nullptr;
  // GET_TOTAL, for example, comes back bare whatever template it names, while SEARCH is wrapped
  // once it names one other than "template.XML".
  if (!route.wrapped || tmpl.IsEmpty() || tmpl == u"template.XML") return handler;
  return std::make_unique<CXsltResponse>(context.Templates(), std::move(handler), tmpl);
}

std::unique_ptr<CServerResponse> CreateLogonResponse(CServerContext& context, CServerRequest& request, int status) {
  const int subVerb = request.GetSubVerbCode();
  // An inclusive range test, so the numeric order of the sub-verb codes decides which requests
  // count.
  const bool subVerbMessage = subVerb >= RequestSubVerb::kLoad && subVerb <= RequestSubVerb::kDelete;
  // The sub-verb outranks the client type: a "web_client" request with LOAD gets the message, not
  // the log-on page.
  const char16_t* logonTemplate = subVerbMessage ? nullptr : LogonTemplateOf(request.GetParam(u"client_type"));
  if (!logonTemplate) {
    return std::make_unique<CMessageResponse>(
        request, status, FormatText(u"<message type='timeout'>%s</message>", EscapeXmlText(GetErrorText(status))));
  }
  // Must come before WriteResultXml, as the result element carries the error text to the page.
  request.SetParam(u"logError", GetErrorText(status));
  const CString result = request.WriteResultXml(0, 0);
  return std::make_unique<CXsltResponse>(context.Templates(), request, result, logonTemplate);
}
