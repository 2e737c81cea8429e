/*
 * Loads the XML file afresh on each call to read or set one attribute by XPath, keeping nothing
 * between calls.
 */
#include "page/xml_attribute_file.h"

#include "common/file_util.h"
#include "common/xml_access.h"

CString ReadXmlFileAttribute(const CString& path, const CString& xpath, const CString& name) {
  const CXmlDocumentPtr doc = LoadXmlFile(path);
  if (!doc) return CString();
  return doc->SelectSingleNode(xpath.str()).GetAttribute(name.str());
}

int WriteXmlFileAttribute(const CString& path, const CString& xpath, const CString& name, const CString& value) {
  const CXmlDocumentPtr doc = LoadXmlFile(path);
  if (!doc) return 0;
  const CXmlNode node = doc->SelectSingleNode(xpath.str());
  // Returning before the write leaves the file untouched when the node or name is refused.
  if (!node.SetAttribute(name.str(), value.str())) return 0;
  return WriteUnicodeTextFile(path, doc->GetXml().str());
}
