/*
 * Makes a sheet from the page XML, lays it out in either arrangement and keeps its bookmark
 * markers. CreatePageSheet fills in the blocks, frame lines, size and number text first; Arrange
 * later shifts or restacks what it made. Markers are appended as further children and looked up by
 * their number text. A marker added or removed is announced through the page root once the child
 * list has changed, so observers meet the tree in its new state.
 */
#include "page/page_sheet.h"

#include <algorithm>

#include "common/xml_access.h"
#include "page/element_visitor.h"
#include "page/marker_element.h"
#include "page/page_block.h"
#include "page/page_geometry.h"
#include "page/page_root.h"

namespace {

constexpr int32_t kSheetMargin = 50;
constexpr int32_t kBlockGap = 10;
constexpr int32_t kBlockWidthMargin = 20;
// Room below the text area for the caption: the sheet grows by a thirtieth of its height.
constexpr int32_t kCaptionShare = 30;

}  // namespace

CString CPageSheet::GetAttribute(const CString& name) const {
  return name == u"pageno" ? m_pageNoText : CElementContainer::GetAttribute(name);
}

int32_t CPageSheet::Accept(CElementVisitor& visitor) { return AcceptVisited(visitor.VisitSheet(this), visitor); }

bool CPageSheet::Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode) {
  if (kind == kArrangePageLayout) {
    // Frame lines are not child elements, so the base call below cannot reach them. The shift adds
    // to their present place: two calls with dx 10 move them by 20.
    for (CFrameLine& line : m_frameLines) {
      line.rect = ShiftedRect(line.rect, dx, dy);
    }
    return CElementContainer::Arrange(kind, dx, dy, mode);
  }
  if (kind == kArrangeFlowed) {
    // Blocks 100 and 200 high, 80 and 60 wide, at dx = dy = 0: tops at 50 and 160, sum 320, right
    // edge 200, bottom edge 420. The sums are 64-bit and saturate only when handed on, so a long
    // stack cannot wrap.
    int64_t sum = 0;
    int64_t widest = 0;
    for (int32_t i = 0; i < GetChildCount(); ++i) {
      CPageElement* child = GetChild(i);
      child->Arrange(kind, SaturateToInt32(int64_t{dx} + kSheetMargin),
                     SaturateToInt32(int64_t{dy} + kSheetMargin + sum), mode);
      // Read after Arrange, as the stacking needs the child's arranged size.
      const RECT& rect = child->GetRect(false);
      sum += int64_t{rect.bottom} - rect.top + kBlockGap;
      widest = std::max(widest, int64_t{rect.right} - rect.left);
    }
    SetRect(dx, dy, SaturateToInt32(dx + widest + kBlockWidthMargin + 2 * kSheetMargin),
            SaturateToInt32(dy + sum + 2 * kSheetMargin), false);
    return true;
  }
  return CElementContainer::Arrange(kind, dx, dy, mode);
}

CPageElement* CPageSheet::FindByKey(const CString& page, const CString& key) {
  if (key.IsEmpty() || (!page.IsEmpty() && page.CompareNoCase(m_pageNoText) != 0)) {
    return nullptr;
  }
  return CElementContainer::FindByKey(page, key);
}

CString CPageSheet::GetImageName() {
  if (m_pageNoText.Find(u'/') >= 0) {
    return m_pageNoText;
  }
  const CPageRoot* root = GetPageRoot();
  // Without a root the name starts with the "/".
  return (root != nullptr ? root->GetDoi() : CString()) + u"/" + m_pageNoText;
}

CMarkerElement* CPageSheet::AddMarker(const CMarkerValues& values, bool select) {
  CMarkerElement* marker =
      AddChild(std::make_unique<CMarkerElement>(values.x, values.y, values.no, values.content, values.time));
  CPageRoot* root = GetPageRoot();
  // Select before notifying: an observer of the added event then finds the marker already
  // selected.
  if (select && root != nullptr) {
    SetSelection(root, {marker});
  }
  marker->NotifyRoot(kEventMarkerAdded, -1);
  return marker;
}

CMarkerElement* CPageSheet::FindMarker(const CString& no) const {
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    CPageElement* child = GetChild(i);
    if (child->GetType() == kElementMarker && child->GetAttribute(u"no") == no) {
      return static_cast<CMarkerElement*>(child);
    }
  }
  return nullptr;
}

int32_t CPageSheet::RemoveMarker(const CString& no) {
  CMarkerElement* marker = FindMarker(no);
  if (marker == nullptr) {
    return 1;
  }
  // Held until return, so the marker stays alive while observers handle the event, though it has
  // left the sheet.
  const std::unique_ptr<CPageElement> removed = RemoveChildAt(IndexOfChild(marker));
  if (CPageRoot* root = GetPageRoot()) {
    // Stale first: an observer that reads the selection must not get the marker back.
    root->MarkSelectionDirty();
    root->Notify(kEventMarkerRemoved, removed.get(), -1);
  }
  return 1;
}

int32_t CPageSheet::SetMarkerContent(const CString& no, const CString& text) {
  if (CMarkerElement* marker = FindMarker(no)) {
    marker->SetAttribute(u"content", text);
  }
  return 1;
}

std::unique_ptr<CPageSheet> CreatePageSheet(const CXmlNode& documentElement, int32_t pageNumber, const CHitList& hits) {
  auto sheet = std::make_unique<CPageSheet>(pageNumber);
  const std::vector<CXmlNode> blocks = documentElement.SelectNodes(u"block");
  sheet->ReserveChildren(static_cast<int32_t>(blocks.size()));
  for (const CXmlNode& node : blocks) {
    if (std::unique_ptr<CPageBlock> block = CreatePageBlock(node, hits)) {
      sheet->AddChild(std::move(block));
    }
  }
  // Unlike "block", which takes direct children only, "//line" finds lines at any depth of the
  // document.
  for (const CXmlNode& line : documentElement.SelectNodes(u"//line")) {
    sheet->AddFrameLine(
        CFrameLine{ClampedToPage(GetXmlAttrRect(line, u"pos")), ClampToPage(GetXmlAttrInt(line, u"width"))});
  }
  // Widened first, so adding the caption room cannot overflow: a height of 90 becomes 93.
  const int64_t width = GetXmlAttrInt(documentElement, u"width");
  const int64_t height = GetXmlAttrInt(documentElement, u"height");
  sheet->SetBothRects(0, 0, SaturateToInt32(width), SaturateToInt32(height + height / kCaptionShare));
  sheet->SetPageNoText(documentElement.GetAttribute(u"no"));
  sheet->SetPicturePage(GetXmlAttrInt(documentElement, u"ImageOverText") == 1);
  return sheet;
}
