/*
 * Locates and opens the XML resource files and offers small helpers for walking their elements.
 * LoadResourceFile looks at the file before parsing, because the parser's null result alone could
 * not tell a missing file from a damaged one.
 */
#include "ui/platform/resource_file.h"

#include <climits>

#include "common/number_text.h"
#include "common/path_text.h"
#include "common/status_codes.h"
#include "common/xml_access.h"
#include "platform/file_system.h"
#include "platform/paths.h"

// No separator is added, so the program folder has to end with one.
CString ResourceFilePath(const CString& name) { return orvi::GetProgramFolder() + u"res/" + name; }

int LoadResourceFile(const CString& path, CXmlDocumentPtr* document) {
  *document = nullptr;
  const orvi::FileStatus file = orvi::GetFileSystem().Stat(ToFsPath(path));
  if (path.IsEmpty() || !file.exists || file.isFolder) return status::kFileNotFound;
  *document = LoadXmlFile(path);
  return *document ? status::kOk : status::kXmlDamaged;
}

// Keeps document order and leaves out comments, text and other nodes that are not elements.
std::vector<CXmlNode> ChildElements(const CXmlNode& node) {
  std::vector<CXmlNode> elements;
  for (CXmlNode child = node.GetFirstChild(); child; child = child.GetNextSibling()) {
    if (child.GetType() == XmlNodeType::kElement) elements.push_back(child);
  }
  return elements;
}

bool ReadIntAttribute(const CXmlNode& element, std::u16string_view name, int* value) {
  CString text;
  // The range is checked before the conversion, and on failure *value keeps what the caller put
  // there.
  if (!element.GetAttribute(name, &text) || !IsIntInRange(text, INT_MIN, INT_MAX)) return false;
  *value = TextToInt(text);
  return true;
}
