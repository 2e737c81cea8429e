// Compiled XSLT stylesheets: the system's stand-in for MSXML's transformNode, over
// libxslt (with EXSLT, and msxsl:node-set for stylesheets written for MSXML).
//
// A transform may not write files, make folders or touch the network; it may read
// files (document(), xsl:import, xsl:include) only inside the folder given when the
// stylesheet was compiled. Files are read through the file layer and parsed as
// CXmlDocument parses them. Errors are never printed.
#pragma once

#include <memory>
#include <string>

#include "platform/cstring.h"
#include "platform/xml_document.h"

struct _xsltStylesheet;

class CXslStylesheet;
using CXslStylesheetPtr = std::shared_ptr<const CXslStylesheet>;

class CXslStylesheet {
  struct Passkey {};

 public:
  // Compiles the stylesheet held in doc; doc itself is left as it was. allowedFolder is
  // the folder whose files the stylesheet may read (relative to the working folder when
  // not absolute); empty allows no file at all. Null when doc is not a valid stylesheet
  // or an import or include cannot be read. Any thread may call it.
  static CXslStylesheetPtr Compile(const CXmlDocument& doc, const std::string& allowedFolder);

  CXslStylesheet(Passkey, _xsltStylesheet* style, std::string allowedFolder);
  ~CXslStylesheet();
  CXslStylesheet(const CXslStylesheet&) = delete;
  CXslStylesheet& operator=(const CXslStylesheet&) = delete;

  // Transforms source. True with *bytes the result serialised as xsltproc writes it
  // (xsl:output method, encoding and declaration). False, with *bytes empty, when the
  // transform fails: a runtime error, xsl:message terminate="yes", a refused write,
  // network access or read. source is not changed. Any thread may call it, also while
  // other threads transform with the same stylesheet.
  bool TransformToBytes(const CXmlDocument& source, std::string* bytes) const;
  // The same result decoded from the output encoding to UTF-16; false, with *text
  // empty, when the transform fails or the bytes do not decode.
  bool Transform(const CXmlDocument& source, CString* text) const;

  // The encoding that xsl:output names, empty when it names none (the output is UTF-8).
  const std::string& GetOutputEncoding() const { return m_outputEncoding; }

 private:
  _xsltStylesheet* m_style;
  std::string m_allowedFolder;  // absolute, normalised, ending in '/'; empty: none
  std::string m_outputEncoding;
};
