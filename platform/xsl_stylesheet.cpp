#include "platform/xsl_stylesheet.h"

#include <libxml/uri.h>
#include <libxslt/documents.h>
#include <libxslt/extensions.h>
#include <libxslt/extra.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/file_system.h"
#include "platform/utf.h"
#include "platform/xml_library.h"

using orvi::xml::QuietErrors;

namespace {

void DiscardGeneric(void*, const char*, ...) {}

// The folder that the stylesheet running on this thread may read; null: none.
thread_local const std::string* t_allowedFolder = nullptr;

class AllowedFolderScope {
 public:
  explicit AllowedFolderScope(const std::string& folder) : m_previous(t_allowedFolder) { t_allowedFolder = &folder; }
  ~AllowedFolderScope() { t_allowedFolder = m_previous; }
  AllowedFolderScope(const AllowedFolderScope&) = delete;
  AllowedFolderScope& operator=(const AllowedFolderScope&) = delete;

 private:
  const std::string* m_previous;
};

// The folder made absolute and lexically normal, ending in '/'; empty stays empty.
std::string NormalFolder(const std::string& folder) {
  if (folder.empty()) return std::string();
  std::error_code error;
  std::filesystem::path p = std::filesystem::absolute(folder, error);
  if (error) return std::string();
  std::string s = p.lexically_normal().string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// The local path of a file reference: a plain path or a file: URI. Empty for any other
// scheme or an unreadable reference.
std::string LocalPathOf(const xmlChar* reference) {
  if (!reference) return std::string();
  xmlURIPtr uri = xmlParseURI(reinterpret_cast<const char*>(reference));
  if (!uri) return std::string();
  std::string path;
  if ((!uri->scheme || xmlStrEqual(BAD_CAST uri->scheme, BAD_CAST "file")) && !uri->server && uri->path) {
    path = uri->path;
  }
  xmlFreeURI(uri);
  return path;
}

// True when path lies inside the folder the running stylesheet may read.
bool MayRead(const std::string& path) {
  if (path.empty() || !t_allowedFolder || t_allowedFolder->empty()) return false;
  std::error_code error;
  std::filesystem::path p = std::filesystem::absolute(path, error);
  if (error) return false;
  const std::string normal = p.lexically_normal().string();
  return normal.size() > t_allowedFolder->size() && normal.compare(0, t_allowedFolder->size(), *t_allowedFolder) == 0;
}

int CheckReadFile(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char* path) {
  return path && MayRead(path) ? 1 : 0;
}

// Loads document() targets, imports and includes: only files the stylesheet may read,
// through the file layer, with the safe parse. Whitespace is kept (libxslt strips what
// the stylesheet asks); the dictionary is shared as libxslt's own loader shares it.
xmlDocPtr LoadForStylesheet(const xmlChar* uri, xmlDictPtr dict, int, void*, xsltLoadType) {
  const std::string path = LocalPathOf(uri);
  if (!MayRead(path)) return nullptr;
  orvi::FileSystem& fs = orvi::GetFileSystem();
  const orvi::FileStatus status = fs.Stat(path);
  if (!status.exists || status.isFolder || status.size <= 0 ||
      static_cast<uint64_t>(status.size) > kXmlDefaultMaxBytes) {
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  if (!orvi::ReadWholeFile(fs, path, &bytes)) return nullptr;
  orvi::xml::SafeParse how;
  how.keepWhiteSpace = true;
  how.url = reinterpret_cast<const char*>(uri);
  how.dict = dict;
  return orvi::xml::ParseSafely(reinterpret_cast<const char*>(bytes.data()), bytes.size(), how);
}

xsltSecurityPrefsPtr g_securityPrefs = nullptr;

void EnsureXsltInit() {
  orvi::xml::EnsureInit();
  static std::once_flag once;
  std::call_once(once, [] {
    g_securityPrefs = xsltNewSecurityPrefs();
    xsltSetSecurityPrefs(g_securityPrefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(g_securityPrefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(g_securityPrefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(g_securityPrefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(g_securityPrefs, XSLT_SECPREF_READ_FILE, CheckReadFile);
    // The default covers imports and includes read while compiling.
    xsltSetDefaultSecurityPrefs(g_securityPrefs);
    xsltSetLoaderFunc(LoadForStylesheet);
    // The system's stylesheets were written for MSXML.
    xsltRegisterExtModuleFunction(BAD_CAST "node-set", BAD_CAST "urn:schemas-microsoft-com:xslt", xsltFunctionNodeSet);
  });
}

}  // namespace

CXslStylesheetPtr CXslStylesheet::Compile(const CXmlDocument& doc, const std::string& allowedFolder) {
  EnsureXsltInit();
  QuietErrors quiet;
  const std::string folder = NormalFolder(allowedFolder);
  AllowedFolderScope scope(folder);
  // libxslt takes the document over and strips it: give it a copy.
  xmlDocPtr copy = xmlCopyDoc(doc.m_doc, 1);
  if (!copy) return nullptr;
  xsltStylesheetPtr style = xsltParseStylesheetDoc(copy);
  if (!style) {
    xmlFreeDoc(copy);
    return nullptr;
  }
  if (style->errors != 0) {
    xsltFreeStylesheet(style);  // frees the copy with it
    return nullptr;
  }
  return std::make_shared<const CXslStylesheet>(Passkey{}, style, folder);
}

CXslStylesheet::CXslStylesheet(Passkey, _xsltStylesheet* style, std::string allowedFolder)
    : m_style(style), m_allowedFolder(std::move(allowedFolder)) {
  const xmlChar* encoding = nullptr;
  XSLT_GET_IMPORT_PTR(encoding, m_style, encoding);
  if (encoding) m_outputEncoding = reinterpret_cast<const char*>(encoding);
}

CXslStylesheet::~CXslStylesheet() {
  QuietErrors quiet;
  xsltFreeStylesheet(m_style);
}

bool CXslStylesheet::TransformToBytes(const CXmlDocument& source, std::string* bytes) const {
  bytes->clear();
  EnsureXsltInit();
  QuietErrors quiet;
  AllowedFolderScope scope(m_allowedFolder);
  // libxslt may strip spaces from, and number the nodes of, its input: use a copy so the
  // caller's document stays as it was.
  xmlDocPtr input = xmlCopyDoc(source.m_doc, 1);
  if (!input) return false;
  xsltTransformContextPtr ctxt = xsltNewTransformContext(m_style, input);
  bool ok = false;
  if (ctxt) {
    xsltSetCtxtSecurityPrefs(g_securityPrefs, ctxt);
    xsltSetTransformErrorFunc(ctxt, nullptr, DiscardGeneric);
    xmlDocPtr result = xsltApplyStylesheetUser(m_style, input, nullptr, nullptr, nullptr, ctxt);
    ok = result && ctxt->state == XSLT_STATE_OK;
    if (ok) {
      xmlChar* text = nullptr;
      int length = 0;
      ok = xsltSaveResultToString(&text, &length, result, m_style) == 0;
      if (ok && text && length > 0) bytes->assign(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
      if (text) xmlFree(text);
    }
    if (result) xmlFreeDoc(result);
    xsltFreeTransformContext(ctxt);
  }
  xmlFreeDoc(input);
  if (!ok) bytes->clear();
  return ok;
}

bool CXslStylesheet::Transform(const CXmlDocument& source, CString* text) const {
  text->Empty();
  std::string bytes, utf8;
  if (!TransformToBytes(source, &bytes)) return false;
  if (!orvi::xml::DecodeToUtf8(bytes, m_outputEncoding.empty() ? nullptr : m_outputEncoding.c_str(), &utf8)) {
    return false;
  }
  *text = CString(orvi::Utf8ToUtf16(utf8));
  return true;
}
