/*
 * Loads the mapping file as XML, turns its book elements into a list and searches that list from
 * the front, so repeated ids are all kept and the first one is found.
 */
#include "service/library/book_file_mapping.h"

#include "common/xml_access.h"

std::vector<CMappingEntry> ReadBookFileMapping(const CString& path) {
  std::vector<CMappingEntry> entries;
  const CXmlDocumentPtr document = LoadXmlFile(path);
  if (!document) return entries;
  for (const CXmlNode& book : document->SelectNodes(u"//book")) {
    // CompareNoCase gives 0 for equal texts, so "Disk" becomes 1 and "CD" becomes 2.
    const int media = book.GetAttribute(u"media").CompareNoCase(u"DISK") == 0 ? 1 : 2;
    entries.push_back({book.GetAttribute(u"id"), book.GetAttribute(u"file"), media});
  }
  return entries;
}

CMappingEntry FindMappingEntry(const std::vector<CMappingEntry>& entries, const CString& id) {
  for (const CMappingEntry& entry : entries) {
    if (entry.id == id) return entry;
  }
  return {};
}
