// Test helper for ScanXmlRecord: whether a scan gives what the parsed tree gives.
#pragma once

#include <string_view>

#include "platform/xml_document.h"
#include "platform/xml_record_scan.h"

namespace orvi::test {

// True when text parses (white space kept, as the import parses it) and the tree agrees with
// scanned: its first "metadata" element is the first of a "book", the parent's GetXml is the
// record as written and known well-formed, and the attributes, child elements and their texts
// are the same.
inline bool ScanMatchesTree(std::u16string_view text, const CXmlScannedRecord& scanned) {
  XmlParseOptions options;
  options.keepWhiteSpace = true;
  const CXmlDocumentPtr document = CXmlDocument::ParseText(text, options);
  const CXmlNode metadata = document ? document->FindFirstElement(u"metadata", u"book") : CXmlNode();
  if (!metadata || metadata != document->FindFirstElement(u"metadata")) return false;
  bool wellFormed = false;
  if (metadata.GetParent().GetXml(&wellFormed) != CString(scanned.parentXml) || !wellFormed) return false;
  if (metadata.GetAttribute(u"DOI") != CString(ScannedAttribute(scanned.attributes, u"DOI"))) return false;
  size_t index = 0;
  for (CXmlNode child = metadata.GetFirstChild(); child; child = child.GetNextSibling()) {
    if (child.GetType() != XmlNodeType::kElement) continue;
    if (index == scanned.children.size()) return false;
    const CXmlScannedChild& seen = scanned.children[index++];
    if (child.GetName() != CString(seen.name) || child.GetText() != CString(seen.text)) return false;
    for (const char16_t* name : {u"type", u"serial", u"volumns"}) {
      if (child.GetAttribute(name) != CString(ScannedAttribute(seen.attributes, name))) return false;
    }
  }
  return index == scanned.children.size();
}

}  // namespace orvi::test
