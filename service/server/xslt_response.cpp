/*
 * Turns XML into an HTML answer with a cached stylesheet. The XML comes from a wrapped response,
 * which runs first, or from the body set by the text constructor. Process parses it, fetches the
 * template and stores the result as the body, so in the text form the source XML is replaced by
 * the output.
 */
#include "service/server/xslt_response.h"

#include "common/status_codes.h"
#include "common/xml_access.h"

CXsltResponse::CXsltResponse(CXslTemplateCache& templates, const CServerRequest& request, const CString& xml,
                             const CString& templateName)
    : CServerResponse(request), m_templates(templates) {
  SetBody(0, xml, u"text/xml");
  SetTemplateName(templateName);
}

// The base class reads inner's request before the pointer is moved into m_inner; the constructor
// body must therefore use m_inner.
CXsltResponse::CXsltResponse(CXslTemplateCache& templates, std::unique_ptr<CServerResponse> inner,
                             const CString& templateName)
    : CServerResponse(inner->GetRequest()), m_templates(templates), m_inner(std::move(inner)) {
  SetTemplateName(templateName.IsEmpty() ? m_inner->GetTemplateName() : templateName);
}

CXsltResponse::~CXsltResponse() = default;

int CXsltResponse::Fail(int status) {
  ClearBody();
  m_status = status;
  return status;
}

int CXsltResponse::Process() {
  if (m_inner) {
    const int status = m_inner->Process();
    if (status != 0) return status;
    if (GetTemplateName().IsEmpty() || m_inner->GetContentType().CompareNoCase(u"text/xml") != 0) {
      CopyBodyFrom(*m_inner);
      return GetBodyLength() == 0 ? status::kBadParameter : 0;
    }
  }
  CXmlDocumentPtr source = LoadXmlString((m_inner ? m_inner->GetBodyText() : GetBodyText()).view());
  if (!source) return Fail(status::kXmlDamaged);
  CXslStylesheetPtr style = m_templates.GetTemplate(GetTemplateName());
  if (!style) return Fail(status::kSystemException);
  CString output;
  if (!style->Transform(*source, &output)) return Fail(status::kSystemException);
  SetBody(0, output, u"text/html");
  return 0;
}
