/*
 * Connects the element tree of a page to the marker interfaces. CPageMarkerBinding wraps each
 * sheet directly below the root in a CSheetMarkerBinding and passes page-wide queries, selections
 * and events to the root. Emendations and glyph selection go through GlyphAt, which indexes the
 * sheet on its first call. Nothing here rebuilds that index, so it relies on the sheet's rows and
 * rowless glyphs keeping their places afterwards.
 */
#include "page/page_marker_binding.h"

#include <algorithm>

#include "page/element_visitor.h"
#include "page/glyph_element.h"
#include "page/page_observer.h"
#include "page/page_root.h"
#include "page/page_sheet.h"

void CSheetMarkerBinding::AddMarker(int32_t x, int32_t y, const CString& no, const CString& note, int64_t time,
                                    bool select) {
  m_sheet->AddMarker(CMarkerValues{x, y, no, note, time}, select);
}

void CSheetMarkerBinding::RemoveMarker(const CString& no) { m_sheet->RemoveMarker(no); }

void CSheetMarkerBinding::SetMarkerContent(const CString& no, const CString& note) {
  m_sheet->SetMarkerContent(no, note);
}

namespace {

// The first glyph of that position below container in FindGlyph's walk (children from the last
// to the first, glyphs not entered), entering only the rows whose 1-based index in their
// parent is row.
CGlyphElement* FindGlyphBelow(const CElementContainer& container, int32_t row, int32_t position) {
  for (int32_t i = container.GetChildCount(); i-- > 0;) {
    CPageElement* child = container.GetChild(i);
    if (child->GetType() == kElementGlyph) {
      auto* glyph = static_cast<CGlyphElement*>(child);
      if (glyph->GetPosition() == position) {
        return glyph;
      }
      continue;
    }
    const auto* inner = dynamic_cast<const CElementContainer*>(child);
    // The row number is the place among all children of the parent, not among its rows alone: a
    // row at index 2 is row 3 whatever precedes it. Containers of other types are entered at any
    // index.
    if (inner == nullptr || (child->GetType() == kElementRow && i + 1 != row)) {
      continue;
    }
    if (CGlyphElement* found = FindGlyphBelow(*inner, row, position)) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace

void CSheetMarkerBinding::SetEmendation(int32_t row, int32_t position, const CString& source, const CString& target) {
  if (CGlyphElement* glyph = GlyphAt(row, position)) {
    glyph->SetMark(source, target);
    // Sent after the mark is set, so that observers read the new state. When no glyph is found,
    // nothing changes and no event goes out.
    glyph->NotifyRoot(kEventHighlightChanged, -1);
  }
}

void CSheetMarkerBinding::ClearEmendation(int32_t row, int32_t position, EmendationKind kind) {
  if (CGlyphElement* glyph = GlyphAt(row, position)) {
    glyph->ClearEmendation(kind);
    glyph->NotifyRoot(kEventHighlightChanged, -1);
  }
}

bool CSheetMarkerBinding::SelectGlyph(int32_t row, int32_t position) {
  CGlyphElement* glyph = GlyphAt(row, position);
  CPageRoot* root = m_sheet->GetPageRoot();
  if (glyph == nullptr || root == nullptr) {
    return false;
  }
  SetSelection(root, {glyph});
  return true;
}

// Gives the glyph that a full FindGlyph walk would meet first, but searches only rows with the
// wanted number. Glyphs outside rows match on position alone, whatever row is asked for, so they
// compete with the rows by walk order.
CGlyphElement* CSheetMarkerBinding::GlyphAt(int32_t row, int32_t position) {
  if (!m_indexed) {
    IndexRows(*m_sheet);
    m_indexed = true;
  }
  const auto rowless = m_rowlessGlyphs.find(position);
  const Walked<CGlyphElement>* loose = rowless == m_rowlessGlyphs.end() ? nullptr : &rowless->second;
  if (const auto rows = m_rowsByNumber.find(row); rows != m_rowsByNumber.end()) {
    for (const Walked<const CElementContainer>& walked : rows->second) {
      // Rows are listed in walk order, so once the loose glyph precedes one it precedes the rest
      // too. With the loose glyph at 4 and rows at 2 and 7, row 2 is searched, the loop stops at 7
      // and the loose glyph is returned.
      if (loose != nullptr && loose->order < walked.order) {
        break;
      }
      if (CGlyphElement* glyph = FindGlyphBelow(*walked.element, row, position)) {
        return glyph;
      }
    }
  }
  return loose != nullptr ? loose->element : nullptr;
}

// Must visit children from last to first, as FindGlyphBelow does, or the order numbers would not
// reflect which glyph is met first.
void CSheetMarkerBinding::IndexRows(const CElementContainer& container) {
  for (int32_t i = container.GetChildCount(); i-- > 0;) {
    CPageElement* child = container.GetChild(i);
    if (child->GetType() == kElementGlyph) {
      auto* glyph = static_cast<CGlyphElement*>(child);
      // try_emplace keeps the first glyph met for a position. A duplicate still uses up a number,
      // which does no harm because the numbers are only compared.
      m_rowlessGlyphs.try_emplace(glyph->GetPosition(), Walked<CGlyphElement>{m_walked++, glyph});
      continue;
    }
    const auto* inner = dynamic_cast<const CElementContainer*>(child);
    if (inner == nullptr) {
      continue;
    }
    if (child->GetType() == kElementRow) {
      // Rows under different parents can share a number, hence a list per number. A row is not
      // entered here; its glyphs are searched on demand.
      m_rowsByNumber[i + 1].push_back({m_walked++, inner});
    } else {
      IndexRows(*inner);
    }
  }
}

CPageMarkerBinding::CPageMarkerBinding(CPageRoot* root) : m_root(root) {
  for (int32_t i = 0; i < root->GetChildCount(); ++i) {
    CPageElement* child = root->GetChild(i);
    if (child->GetType() == kElementSheet) {
      m_sheets.push_back(std::make_unique<CSheetMarkerBinding>(static_cast<CPageSheet*>(child)));
    }
  }
}

CMarkerSheet* CPageMarkerBinding::FindSheetByPageNo(const CString& pageNo) {
  const CPageSheet* sheet = m_root->FindSheetByPageNo(pageNo);
  const auto bound = std::find_if(m_sheets.begin(), m_sheets.end(),
                                  [sheet](const auto& binding) { return binding->GetSheet() == sheet; });
  // A sheet that was not found gives null, as does one that has no binding.
  return sheet != nullptr && bound != m_sheets.end() ? bound->get() : nullptr;
}

CString CPageMarkerBinding::GetTitle() const { return m_root->GetTitle(); }

std::vector<CMarkerSelectionItem> CPageMarkerBinding::GetSelection() {
  // The root keeps its selection in walk order, the reverse of reading order.
  const std::vector<CPageElement*>& selection = m_root->GetSelection();
  std::vector<CMarkerSelectionItem> items;
  items.reserve(selection.size());
  for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
    // An element that is not a glyph still adds a default item, so the result matches the
    // selection in length.
    CMarkerSelectionItem item;
    if ((*it)->GetType() == kElementGlyph) {
      auto* glyph = static_cast<CGlyphElement*>(*it);
      item.isGlyph = true;
      item.pageNo = glyph->GetPageNo();
      item.rowNo = glyph->GetRowNo();
      item.position = glyph->GetPosition();
      item.text = glyph->GetAttribute(u"rst");
    }
    items.push_back(item);
  }
  return items;
}

std::vector<CString> CPageMarkerBinding::GetSheetPageNosAt(int32_t x, int32_t y, bool useA) {
  std::vector<CString> pageNos;
  // A point is queried as a rectangle whose two corners coincide.
  for (CPageElement* sheet : CollectElementsInRect(m_root, x, y, x, y, kElementSheet, useA)) {
    pageNos.push_back(sheet->GetAttribute(u"pageno"));
  }
  return pageNos;
}

bool CPageMarkerBinding::SelectMarkersAt(int32_t x, int32_t y, bool useA) {
  const std::vector<CPageElement*> markers = CollectElementsInRect(m_root, x, y, x, y, kElementMarker, useA);
  // Leaves before SetSelection, so a miss keeps the current selection.
  if (markers.empty()) {
    return false;
  }
  SetSelection(m_root, markers);
  return true;
}

POINT CPageMarkerBinding::ViewToPage(int32_t x, int32_t y, const CPageView& view) const {
  return m_root->ViewToPage(x, y, view);
}

void CPageMarkerBinding::Notify(int32_t event) { m_root->Notify(event, nullptr, -1); }
