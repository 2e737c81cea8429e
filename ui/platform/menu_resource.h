// The menu resources of res/menus.xml as data: the six window menus (offline 148, 150, 152;
// network 155, 156, 154) and the context menus 145, 151 and 153. No Qt here; menu_builder.h
// turns a resource into widgets.
#pragma once

#include <vector>

#include "platform/cstring.h"

struct CMenuEntry {
  enum class Kind { kItem, kSeparator, kPopup };
  Kind kind = Kind::kItem;
  int command = 0;                   // items only
  CString text;                      // items and popups; '&' marks the mnemonic
  std::vector<CMenuEntry> children;  // popups only
};

struct CMenuResource {
  int id = 0;
  int codePage = 0;  // the language of its texts: 936, 950 or 932
  std::vector<CMenuEntry> popups;
};

// The name of the menus file in res/.
inline constexpr char16_t kMenusFileName[] = u"menus.xml";

// Reads menu resource id from the menus file at path. 0 with *menu filled; status::kFileNotFound
// or status::kXmlDamaged for the file (see LoadResourceFile); status::kSystemFileWrong when the
// file has no such menu or the menu is malformed: an item without a command or a text, a popup
// without a text, an entry of another name, or a menu whose top level holds more than popups.
// *menu is unchanged on failure. Any thread.
int LoadMenuResource(const CString& path, int id, CMenuResource* menu);

// The menu resource of the user-interface code page (936, 950 or 932; any other reads as 950)
// and start mode: network 155, 156, 154; offline 148, 150, 152.
int WindowMenuId(int codePage, bool offline);
// The context menu of the page views and the library tree: 145, 151 or 153 by code page.
int ContextMenuId(int codePage);
