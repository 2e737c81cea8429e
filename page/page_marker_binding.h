// The page tree as the markers store sees it: thin views of a page root and of its sheets over
// the store's seam (marker_page.h). The binding belongs to the holder of the page and lives no
// longer than the page. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "page/marker_page.h"

class CElementContainer;
class CGlyphElement;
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
  // The glyph FindGlyph(sheet, row, position) answers (element_visitor.h), or null. The
  // sheet's rows are indexed by number at the first call (a page's rows and glyphs are made
  // with it and stay), so that the emendations of a page cost one walk of its rows and a look
  // through one row each, not a walk of the page each.
  CGlyphElement* GlyphAt(int32_t row, int32_t position);
  // Files the rows below container, and the glyphs in no row, in FindGlyph's order.
  void IndexRows(const CElementContainer& container);

  // A row or a glyph in no row, with its place in that order.
  template <class Element>
  struct Walked {
    size_t order;
    Element* element;
  };

  CPageSheet* m_sheet;
  bool m_indexed = false;
  size_t m_walked = 0;
  // The rows of each number (the 1-based index in their parent), in walk order.
  std::unordered_map<int32_t, std::vector<Walked<const CElementContainer>>> m_rowsByNumber;
  // The first glyph in no row of each position: FindGlyph matches it whatever row it is asked.
  std::unordered_map<int32_t, Walked<CGlyphElement>> m_rowlessGlyphs;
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
