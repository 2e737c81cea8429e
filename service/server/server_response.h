// CServerResponse: the base of every answer of the in-process request server.
//
// The dispatch makes one response per request; the server entry runs Process under the
// store lock and, only when it returns 0, reads the content type and the body. Text
// bodies are UTF-16LE followed by one zero unit that the length does not count; UTF-8
// XML bodies carry the XML declaration and a zero byte that the length counts.
//
// Threads: a response is used by the one thread that serves its request.
#pragma once

#include <memory>
#include <vector>

#include "common/int_array.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "service/library/book_store.h"
#include "service/request/id_value_list.h"
#include "service/request/server_request.h"

class CClassifySchemeRegistry;

class CServerResponse {
 public:
  // Keeps its own copy of request; the content type is "text/xml", there is no body.
  explicit CServerResponse(const CServerRequest& request);
  virtual ~CServerResponse();
  CServerResponse(const CServerResponse&) = delete;
  CServerResponse& operator=(const CServerResponse&) = delete;

  // A copy of the content type.
  virtual CString GetContentType() const;
  // Does the request's work; 0 on success, a negative status on failure (then the body
  // is not delivered). The base does nothing and returns 0.
  virtual int Process();

  // The body becomes text in UTF-16LE and one zero unit (only the zero unit for the
  // empty text); its length is 2 x the units of text. Stores contentType and status.
  void SetBody(int status, const CString& text, const CString& contentType);
  // With the request's "encoding" "utf16" (any case), SetBody(status, xml, "text/xml").
  // Otherwise the content type becomes "text/xml-utf8" and the body
  // "<?xml version="1.0" encoding="UTF-8" ?>", a line feed and xml in UTF-8 (less the
  // declaration xml starts with, and the line break after it), then one zero byte, all
  // counted in the length. Stores status.
  void SetXmlBody(int status, const CString& xml);
  // The body becomes bytes, all of them counted; stores contentType.
  void SetBodyBytes(std::vector<BYTE> bytes, const CString& contentType);
  void SetContentType(const CString& contentType) { m_contentType = contentType; }

  // The body's length in bytes, and its bytes (null when there is no body). The pointer
  // stays valid until the body changes or the response goes.
  int GetBodyLength() const { return m_bodyLength; }
  const BYTE* GetBody() const { return m_body.empty() ? nullptr : m_body.data(); }
  // The body read as UTF-16 text up to its first zero unit, never beyond the buffer.
  CString GetBodyText() const;

  // The status the last body setter stored.
  int GetStatus() const { return m_status; }
  // The response's own copy of the request.
  const CServerRequest& GetRequest() const { return *m_request; }
  CServerRequest& GetRequest() { return *m_request; }
  // The stylesheet template a CXsltResponse applies; empty after construction.
  const CString& GetTemplateName() const { return m_templateName; }
  void SetTemplateName(const CString& name) { m_templateName = name; }

  // --- The classification lists of the searches (classify_writers.cpp): the declaration,
  // "<data>", the tree of the scheme of schemes that classifyKey names (a leading "classify_"
  // is dropped), extra as it is, "</data>". The empty text when no such scheme is loaded.
  // Under the store lock; the handlers pass their context's store and schemes. ---
  // Every class of the scheme, without numbers.
  static CString ClassifyTreeXml(const CClassifySchemeRegistry& schemes, const CString& extra,
                                 const CString& classifyKey);
  // Each class with the number of the global ids whose rows of table fall into it, by the
  // column "classify_" + key (the key as it is when it begins with "classify_"). The ids are
  // taken database by database in the order of store's database list; ids of no listed
  // database are not counted. The empty text when a table to count cannot be opened.
  static CString ClassifyCountsXml(CBookStore& store, const CClassifySchemeRegistry& schemes, const CIntArray& ids,
                                   const CString& table, const CString& extra, const CString& classifyKey)
      REQUIRES(CBookStore::GetLock());
  // The same for (chapter id, value) pairs, each class with its number of pairs and the sum
  // of their values.
  static CString ClassifyHitCountsXml(CBookStore& store, const CClassifySchemeRegistry& schemes,
                                      const CIdValueList& hits, const CString& table, const CString& extra,
                                      const CString& classifyKey) REQUIRES(CBookStore::GetLock());

 protected:
  // Takes over other's content type and a copy of its body and length.
  void CopyBodyFrom(const CServerResponse& other);
  // No body; the content type stays.
  void ClearBody();

  int m_status = 0;

 private:
  std::unique_ptr<CServerRequest> m_request;
  CString m_contentType = u"text/xml";
  int m_bodyLength = 0;
  std::vector<BYTE> m_body;  // the whole buffer, terminator included
  CString m_templateName;
};
