// The page tree as the markers store sees it: thin views of a page root and of its sheets over
// the store's seam (marker_page.h). The binding belongs to the holder of the page and lives no
// longer than the page. User-interface thread only.
#pragma once

#include <memory>
#include <vector>

#include "page/marker_page.h"

class CPageRoot;
class CPageSheet;

class CSheetMarkerBinding : public CMarkerSheet {
 public:
  explicit CSheetMarkerBinding(CPageSheet* sheet) : m_sheet(sheet) {}

  void AddMarker(int32_t x, int32_t y, const CString& no, const CString& note, int64_t time, bool select) override;
  void RemoveMarker(const CString& no) override;
  void SetMarkerContent(const CString& no, const CString& note) override;
  void SetEmendation(int32_t row, int32_t position, const CString& source, const CString& target) override;
  void ClearEmendation(int32_t row, int32_t position, EmendationKind kind) override;
  bool SelectGlyph(int32_t row, int32_t position) override;

  CPageSheet* GetSheet() const { return m_sheet; }

 private:
  CPageSheet* m_sheet;
};

class CPageMarkerBinding : public CMarkerPage {
 public:
  // root (not owned) must outlive the binding; its sheets are bound as they are now.
  explicit CPageMarkerBinding(CPageRoot* root);

  CMarkerSheet* FindSheetByPageNo(const CString& pageNo) override;
  CString GetTitle() const override;
  std::vector<CMarkerSelectionItem> GetSelection() override;
  std::vector<CString> GetSheetPageNosAt(int32_t x, int32_t y, bool useA) override;
  bool SelectMarkersAt(int32_t x, int32_t y, bool useA) override;
  POINT ViewToPage(int32_t x, int32_t y, const CPageView& view) const override;
  void Notify(int32_t event) override;

 private:
  CPageRoot* m_root;
  std::vector<std::unique_ptr<CSheetMarkerBinding>> m_sheets;
};
