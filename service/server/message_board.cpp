/*
 * Keeps a titled message list in an XML file and holds nothing in memory between calls. Each
 * change loads the file, edits the parsed tree and hands the whole document to SaveBoard, so an
 * early return leaves the file as it was. New items are numbered from the root's maxID, which a
 * delete does not lower, so a removed id is not given out again.
 */
#include "service/server/message_board.h"

#include <climits>

#include "common/file_util.h"
#include "common/number_text.h"
#include "common/status_codes.h"
#include "common/text_validity.h"
#include "common/xml_access.h"

namespace {

int SaveBoard(const CString& path, CXmlDocument& board) {
  return WriteUnicodeTextFile(path, board.GetXml().view()) ? status::kOk : status::kFileOpen;
}

}  // namespace

CString ReadMessageBoard(const CString& path) {
  const CString text = ReadUnicodeTextFile(path);
  return text.IsEmpty() ? CString(u"<message></message>") : text;
}

int AddBoardMessage(const CString& path, const CString& title, const CString& time) {
  const CString safeTitle = MakeXmlSafeText(title);
  if (!FileExists(path)) {
    const CString text =
        FormatText(u"<message maxID='1'>\r\n<item id='1' title='%s' time='%s' /></message>", safeTitle, time);
    return WriteUnicodeTextFile(path, text.view()) ? status::kOk : status::kFileOpen;
  }
  CXmlDocumentPtr board = LoadXmlFile(path);
  const CXmlNode root = board ? board->GetDocumentElement() : CXmlNode();
  if (!root) return status::kXmlDamaged;
  const int last = GetXmlAttrInt(root, u"maxID");
  // Tested before the addition, because INT_MAX + 1 is undefined for a signed int. A maxID of 4
  // gives the new item id 5.
  if (last == INT_MAX) return status::kXmlDamaged;
  const CString id = IntToText(last + 1);

  const CXmlNode item = board->CreateElement(u"item");
  if (!item || !item.SetAttribute(u"id", id.view()) || !item.SetAttribute(u"title", safeTitle.view()) ||
      !item.SetAttribute(u"time", time.view())) {
    return status::kXmlDamaged;
  }
  // An empty root has no node to insert before, so the first item is appended.
  const CXmlNode first = root.GetFirstChild();
  const CXmlNode added = first ? root.InsertBefore(item, first) : root.AppendChild(item);
  if (!added || !root.SetAttribute(u"maxID", id.view())) return status::kXmlDamaged;
  return SaveBoard(path, *board);
}

int DeleteBoardMessages(const CString& path, const std::vector<int32_t>& ids) {
  CXmlDocumentPtr board = LoadXmlFile(path);
  if (!board || !board->GetDocumentElement()) return status::kBadParameter;
  bool removed = false;
  for (const int32_t id : ids) {
    const CXmlNode item = board->SelectSingleNode(u"//item[@id=$id]", {{u"id", IntToText(id)}});
    if (!item) continue;
    // RemoveChild stands left of the || so that it still runs once removed is true; swapped, only
    // the first item would go.
    removed = !item.GetParent().RemoveChild(item).IsNull() || removed;
  }
  return removed ? SaveBoard(path, *board) : status::kOk;
}
