// Locators: the keys that name a row of a page, either "[PAGE]=<page>[ROW]=<row>[ID]=<id>" or
// the row's number text alone (any sheet). User-interface thread only.
#pragma once

#include "page/page_root.h"

struct CPageLocator {
  CString page;  // page number text of the sheet, empty for any sheet
  CString row;   // number text of the row
};

CPageLocator ParsePageLocator(const CString& locator);
// Selects every character cell of the row the locator names and returns the row; null, with the
// selection unchanged, when there is no such row.
CPageElement* SelectLocatedRow(CPageRoot* root, const CString& locator);
