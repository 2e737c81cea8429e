/*
 * Turns the end of a click into a request to the view: edit the bookmark at the clicked point, or
 * add one where there is nothing to edit.
 */
#include "page/pick_tool.h"

#include <vector>

#include "common/number_text.h"
#include "page/element_visitor.h"
#include "page/page_root.h"

int32_t CPickTool::OnPageRelease(UINT keys, int32_t x, int32_t y, ReleaseButton button) {
  CPageRoot* root = GetRoot();
  const std::vector<CPageElement*> sheets = CollectElementsInRect(root, x, y, x, y, kElementSheet, GetUseA());
  // Where sheets overlap the click names no page.
  if (GetView() != nullptr && sheets.size() == 1) {
    const CString page = sheets.front()->GetAttribute(u"pageno");
    const std::vector<CPageElement*> picked = CollectElementsInRect(root, x, y, x, y, m_pickedType, GetUseA());
    // Several markers at the point still mean an edit, of the first one found. Another picked type
    // has to be hit exactly once, so two overlapping glyphs lead to an add request.
    const bool edit = m_pickedType == kElementMarker ? !picked.empty() : picked.size() == 1;
    if (edit) {
      CPageElement* element = picked.front();
      PostRequest(kMsgEditBookmark, CMarkerRequest{page, x, y, element->GetAttribute(u"content"),
                                                   TextToInt(element->GetAttribute(u"no"))});
      element->SetHighlight(1);
    } else {
      PostRequest(kMsgAddBookmark, CMarkerRequest{page, x, y, CString(), 0});
    }
  }
  return CPageTool::OnPageRelease(keys, x, y, button);
}
