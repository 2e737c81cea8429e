/*
 * Looks up compiled stylesheets by name in a list that is searched in order under the cache's
 * mutex. A miss compiles while the lock is still held, so two threads asking for one name do not
 * compile it twice, but other lookups wait meanwhile. SetBasePath must run before the built-in
 * names mean anything, because a new cache has no entries. A separate mutex covers just the making
 * and deleting of the instance.
 */
#include "common/xsl_template_cache.h"

#include "common/path_text.h"
#include "common/xml_access.h"
#include "platform/mutex.h"

namespace {

constexpr std::u16string_view kTemplatePrefix = u"template.";

struct BuiltIn {
  const char16_t* name;
  const char16_t* file;
};
// A name needs a row here when its file breaks the derivation rule: template.toc.reader would
// otherwise give toc_reader.xsl.
constexpr BuiltIn kBuiltIns[] = {
    {u"template.expr", u"expr.xsl"},
    {u"template.browse.normal", u"browse.xsl"},
    {u"template.toc.normal", u"toc.xsl"},
    {u"template.toc.reader", u"toc_r.xsl"},
    {u"template.content.normal", u"content.xsl"},
    {u"template.stat.normal", u"stat.xsl"},
};

// The part of a name after "template." names a file: only letters, digits, '_' and '.'
// may appear there, so no name can reach outside "xslt/".
bool IsTemplateRest(std::u16string_view rest) {
  if (rest.empty()) return false;
  for (char16_t c : rest) {
    const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                    c == u'.';
    if (!ok) return false;
  }
  return true;
}

CMutex g_instanceMutex;
CXslTemplateCache* g_instance GUARDED_BY(g_instanceMutex) = nullptr;

}  // namespace

CXslTemplateCache* CXslTemplateCache::GetInstance() {
  CMutexLock lock(g_instanceMutex);
  if (!g_instance) g_instance = new CXslTemplateCache();
  return g_instance;
}

bool CXslTemplateCache::ReleaseInstance() {
  CMutexLock lock(g_instanceMutex);
  delete g_instance;
  g_instance = nullptr;
  return true;
}

CXslTemplateCache::~CXslTemplateCache() = default;

int CXslTemplateCache::SetBasePath(const CString& folder) {
  CMutexLock lock(m_mutex);
  m_entries.clear();
  m_basePath = folder;
  // Load appends "xslt/" directly, so the separator must be there; added to an empty folder it
  // would turn the relative path into one from the root.
  if (!m_basePath.IsEmpty() && !m_basePath.EndsWith(u"/") && !m_basePath.EndsWith(u"\\")) m_basePath += u'/';
  for (const BuiltIn& b : kBuiltIns) m_entries.push_back({b.name, b.file, nullptr});
  return 1;
}

CXslStylesheetPtr CXslTemplateCache::Load(const CString& file) const {
  CXmlDocumentPtr doc = LoadXmlFile(m_basePath + u"xslt/" + file);
  if (!doc) return nullptr;
  return CXslStylesheet::Compile(*doc, m_basePath.IsEmpty() ? std::string(".") : ToFsPath(m_basePath));
}

CXslStylesheetPtr CXslTemplateCache::GetTemplate(const CString& name) {
  CMutexLock lock(m_mutex);
  for (Entry& entry : m_entries) {
    if (entry.name == name) {
      // A failed Load leaves null here, which is what makes the next call try again.
      if (!entry.stylesheet) entry.stylesheet = Load(entry.file);
      return entry.stylesheet;
    }
  }
  if (!name.StartsWith(kTemplatePrefix)) return nullptr;
  CString rest = name.Mid(static_cast<int>(kTemplatePrefix.size()));
  if (!IsTemplateRest(rest)) return nullptr;
  // This follows the character check, so the file name holds no separator. Both template.a.b and
  // template.a_b become a_b.xsl, yet each name gets an entry and a compiled stylesheet of its own.
  rest.Replace(u'.', u'_');
  const CString file = rest + u".xsl";
  CXslStylesheetPtr stylesheet = Load(file);
  if (stylesheet) m_entries.push_back({name, file, stylesheet});
  return stylesheet;
}

void CXslTemplateCache::UnloadAll() {
  CMutexLock lock(m_mutex);
  for (Entry& entry : m_entries) entry.stylesheet.reset();
}

int CXslTemplateCache::GetEntryCount() {
  CMutexLock lock(m_mutex);
  return static_cast<int>(m_entries.size());
}
