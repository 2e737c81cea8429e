/*
 * Reads the database list into entries and builds the two list texts from such entries. Both texts
 * get their items from ItemXml, so attribute order and escaping agree, and what is written can be
 * read back.
 */
#include "service/library/database_list.h"

#include <algorithm>

#include "common/xml_access.h"
#include "common/xml_escape.h"

namespace {

// One item element; the counts only when withCounts.
CString ItemXml(const CDatabaseInfo& entry, bool withCounts) {
  // Both texts stand inside double quotes, so a bare quote or ampersand in them would break the
  // element.
  CString item = FormatText(u"<item id=\"%d\" name=\"", entry.id) + EscapeXmlAttribute(entry.name.view()) +
                 u"\" des=\"" + EscapeXmlAttribute(entry.des.view()) + u"\"";
  if (withCounts) {
    item.AppendFormat(u" book_number=\"%d\" chapter_number=\"%d\"", entry.book_number, entry.chapter_number);
  }
  return item + u" />";
}

}  // namespace

std::vector<CDatabaseInfo> ReadDatabaseList(const CString& path) {
  std::vector<CDatabaseInfo> entries;
  const CXmlDocumentPtr document = LoadXmlFile(path);
  if (!document) return entries;
  for (const CXmlNode& item : document->SelectNodes(u"//item")) {
    const int id = GetXmlAttrInt(item, u"id");
    // Looking through the entries kept so far makes the first of two items with one id win.
    if (!IsValidDatabaseNumber(id) || ListsDatabase(entries, id)) continue;
    entries.push_back({id, item.GetAttribute(u"name"), item.GetAttribute(u"des"), 0, 0});
  }
  return entries;
}

bool ListsDatabase(const std::vector<CDatabaseInfo>& entries, int id) {
  return std::any_of(entries.begin(), entries.end(), [&](const CDatabaseInfo& entry) { return entry.id == id; });
}

CString DatabaseListFileWithFirst(const std::vector<CDatabaseInfo>& entries) {
  // Item 1 is added without a look at entries, so the caller must pass a list that lacks it.
  CString text = u"<database>" + ItemXml({1, u"dbBook1", u"基本庫", 0, 0}, false);
  for (const CDatabaseInfo& entry : entries) text += ItemXml(entry, false);
  return text + u"</database>";
}

CString DatabaseListXml(const std::vector<CDatabaseInfo>& entries) {
  CString text = u"<database>";
  for (const CDatabaseInfo& entry : entries) text += ItemXml(entry, true);
  return text + u"</database>";
}
