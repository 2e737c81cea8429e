#include "page/page_marker_binding.h"

#include <algorithm>

#include "page/element_visitor.h"
#include "page/glyph_element.h"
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

void CSheetMarkerBinding::SetEmendation(int32_t row, int32_t position, const CString& source,
                                        const CString& target) {
  m_sheet->SetEmendation(row, position, source, target);
}

void CSheetMarkerBinding::ClearEmendation(int32_t row, int32_t position, EmendationKind kind) {
  m_sheet->ClearEmendation(row, position, kind);
}

bool CSheetMarkerBinding::SelectGlyph(int32_t row, int32_t position) {
  CPageElement* glyph = FindGlyph(m_sheet, row, position);
  CPageRoot* root = m_sheet->GetPageRoot();
  if (glyph == nullptr || root == nullptr) {
    return false;
  }
  SetSelection(root, {glyph});
  return true;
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
  return sheet != nullptr && bound != m_sheets.end() ? bound->get() : nullptr;
}

CString CPageMarkerBinding::GetTitle() const { return m_root->GetTitle(); }

std::vector<CMarkerSelectionItem> CPageMarkerBinding::GetSelection() {
  // The root keeps its selection in walk order, the reverse of reading order.
  const std::vector<CPageElement*>& selection = m_root->GetSelection();
  std::vector<CMarkerSelectionItem> items;
  items.reserve(selection.size());
  for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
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
  for (CPageElement* sheet : CollectElementsInRect(m_root, x, y, x, y, kElementSheet, useA)) {
    pageNos.push_back(sheet->GetAttribute(u"pageno"));
  }
  return pageNos;
}

bool CPageMarkerBinding::SelectMarkersAt(int32_t x, int32_t y, bool useA) {
  const std::vector<CPageElement*> markers = CollectElementsInRect(m_root, x, y, x, y, kElementMarker, useA);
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
