// CXsltResponse: an answer transformed by a stylesheet template of the program folder's
// "xslt/", either of another response (the handler it wraps) or of an XML text, with the
// stylesheets of the template cache it is given (the server context's).
#pragma once

#include <memory>

#include "common/status_codes.h"
#include "common/xsl_template_cache.h"
#include "platform/cstring.h"
#include "service/server/server_response.h"

class CXsltResponse : public CServerResponse {
 public:
  // The text form: the body is xml as a "text/xml" text body, transformed with
  // templateName when processed. templates must outlive the response.
  CXsltResponse(CXslTemplateCache& templates, const CServerRequest& request, const CString& xml,
                const CString& templateName);
  // The wrapping form: owns inner (not null) and transforms its answer with templateName,
  // or with inner's template name when templateName is empty. The request is a copy of
  // inner's.
  CXsltResponse(CXslTemplateCache& templates, std::unique_ptr<CServerResponse> inner, const CString& templateName);
  ~CXsltResponse() override;

  // With an inner response, runs it first and returns a non-zero status unchanged. An
  // inner answer that is not "text/xml" (any case), or any inner answer when there is no
  // template name, passes through as it is: 0, or status::kBadParameter when it is empty. Otherwise the
  // XML is transformed and the result becomes a "text/html" text body: 0. status::kXmlDamaged when the
  // XML does not parse, status::kSystemException when the template is unknown or the transform
  // fails; after a failure there is no body.
  int Process() override;

 private:
  int Fail(int status);

  CXslTemplateCache& m_templates;
  std::unique_ptr<CServerResponse> m_inner;
};
