/*
 * Finds one menu by id in the menus file and reads it into plain structs, descending into popups
 * recursively. The result is collected in a local and moved to the caller only after the last
 * check, so an error part way through leaves nothing half filled. The remaining functions choose a
 * menu id by code page and start mode.
 */
#include "ui/platform/menu_resource.h"

#include "common/status_codes.h"
#include "ui/platform/resource_file.h"

namespace {

// Stops at the first malformed entry and may leave earlier ones in *entries, so callers must drop
// the list on false. A popup without children is accepted.
bool ReadEntries(const CXmlNode& parent, std::vector<CMenuEntry>* entries) {
  for (const CXmlNode& element : ChildElements(parent)) {
    CMenuEntry entry;
    const CString name = element.GetName();
    if (name == u"separator") {
      entry.kind = CMenuEntry::Kind::kSeparator;
    } else if (name == u"item") {
      entry.text = element.GetAttribute(u"text");
      if (!ReadIntAttribute(element, u"command", &entry.command) || entry.command <= 0 || entry.text.IsEmpty()) {
        return false;
      }
    } else if (name == u"popup") {
      entry.kind = CMenuEntry::Kind::kPopup;
      entry.text = element.GetAttribute(u"text");
      if (entry.text.IsEmpty() || !ReadEntries(element, &entry.children)) return false;
    } else {
      return false;
    }
    entries->push_back(std::move(entry));
  }
  return true;
}

// The position of a code page in the id tables below, which must all keep the order 936, 950, 932.
int LanguageIndex(int codePage) { return codePage == 936 ? 0 : codePage == 932 ? 2 : 1; }

}  // namespace

int LoadMenuResource(const CString& path, int id, CMenuResource* menu) {
  CXmlDocumentPtr document;
  if (const int status = LoadResourceFile(path, &document); status != status::kOk) return status;
  for (const CXmlNode& element : ChildElements(document->GetDocumentElement())) {
    int menuId = 0;
    // Elements that are no menu or have no readable id are skipped, not treated as errors. The
    // first match decides, so a second menu with the same id would never be read.
    if (element.GetName() != u"menu" || !ReadIntAttribute(element, u"id", &menuId) || menuId != id) continue;
    CMenuResource read;
    read.id = id;
    if (!ReadIntAttribute(element, u"cp", &read.codePage) || !ReadEntries(element, &read.popups)) {
      return status::kSystemFileWrong;
    }
    // ReadEntries allows items and separators at any level, so the top level needs this check of
    // its own.
    for (const CMenuEntry& popup : read.popups) {
      if (popup.kind != CMenuEntry::Kind::kPopup) return status::kSystemFileWrong;
    }
    *menu = std::move(read);
    return status::kOk;
  }
  return status::kSystemFileWrong;
}

int WindowMenuId(int codePage, bool offline) {
  static constexpr int kNetwork[] = {155, 156, 154};
  static constexpr int kOffline[] = {148, 150, 152};
  // For example, 932 offline has index 2 and gives 152; on the network it gives 154.
  return (offline ? kOffline : kNetwork)[LanguageIndex(codePage)];
}

int ContextMenuId(int codePage) {
  static constexpr int kContext[] = {145, 151, 153};
  return kContext[LanguageIndex(codePage)];
}
