/*
 * Splits a locator into page and row texts, looks the row up under the root and selects the cells
 * found in its segments.
 */
#include "page/page_locator.h"

#include <string>
#include <vector>

#include "common/text_split.h"
#include "page/element_visitor.h"

namespace {

const char16_t kPagePrefix[] = u"[PAGE]=";

}  // namespace

CPageLocator ParsePageLocator(const CString& locator) {
  CPageLocator parsed;
  if (!locator.StartsWith(kPagePrefix)) {
    parsed.row = locator;
    return parsed;
  }
  CString rest;
  SplitAtFirst(locator.Mid(static_cast<int>(std::char_traits<char16_t>::length(kPagePrefix))), u"[ROW]=", &parsed.page,
               &rest);
  // The id is split off only to end the row text and is then dropped: "[PAGE]=3[ROW]=7[ID]=x"
  // gives page 3 and row 7.
  CString id;
  SplitAtFirst(rest, u"[ID]=", &parsed.row, &id);
  return parsed;
}

CPageElement* SelectLocatedRow(CPageRoot* root, const CString& locator) {
  const CPageLocator parsed = ParsePageLocator(locator);
  CPageElement* row = root->FindByKey(parsed.page, parsed.row);
  // The key may match an element of another type, so the type is checked before the cast below.
  if (row == nullptr || row->GetType() != kElementRow) {
    return nullptr;
  }
  std::vector<CPageElement*> cells;
  const auto* segments = static_cast<const CElementContainer*>(row);
  for (int32_t i = 0; i < segments->GetChildCount(); ++i) {
    if (segments->GetChild(i)->GetType() != kElementSegment) {
      continue;
    }
    const auto* segment = static_cast<const CElementContainer*>(segments->GetChild(i));
    for (int32_t j = 0; j < segment->GetChildCount(); ++j) {
      cells.push_back(segment->GetChild(j));
    }
  }
  SetSelection(root, cells);
  return row;
}
