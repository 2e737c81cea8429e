// The document's page over the page holder: what the document keeps of each load, and what
// the page views and the frame reach of it. The document's page factory is MakeHolderPage.
// User-interface thread only.
#pragma once

#include <memory>
#include <optional>

#include "page/page_holder.h"
#include "ui/doc/document_seams.h"
#include "ui/views/view_page.h"

class CHolderPage : public CDocumentPage, public CViewPage {
 public:
  CHolderPage() = default;

  CPageHolder* GetHolder() { return &m_holder; }

  // CDocumentPage.
  bool LoadPage(const CString& xml, const CString& contentType, const CHitList& hits, MatchOperation matchOperation,
                const CString& title, const CString& location, CDataSource* connection, int pageNumber,
                int pageCount) override;
  bool HasPage() const override { return m_holder.HasPage(); }
  void Clear() override;

  // CViewPage.
  SIZE GetPageSize(bool useA) const override { return m_holder.GetPageSize(useA); }
  void SetZoom(double zoom) override { m_holder.SetZoom(zoom); }
  void SetImageZoom(double zoom) override { m_holder.SetImageZoom(zoom); }
  bool Draw(CDC* dc, int pass, int flags) override { return m_holder.Draw(dc, pass, flags) != 0; }
  void SetTool(ToolMode mode, CPageView* view, bool useA) override { m_holder.SetTool(mode, view, useA ? 1 : 0, 0); }
  bool ToolServes(const CPageView* view) const override;
  int RouteToolMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    return m_holder.RouteToolMessage(message, wParam, lParam);
  }
  void AttachView(CPageView* view, bool useA) override { m_holder.AttachView(0, view, useA ? 1 : 0); }
  bool HasMatches() const override { return m_holder.HasMatches(); }
  // Asked once for each page: the pictures the page lacks are asked for again on every look-up.
  bool HasPicture() const override;
  void ScrollToSelection(int mode, bool useA) override { m_holder.ScrollToSelection(mode, useA); }
  bool ShowEmendation(int key, bool useA) override { return m_holder.ShowEmendation(key, useA) != 0; }
  bool Locate(const CString& locator, bool useA) override { return m_holder.Locate(locator, useA); }

 private:
  CPageHolder m_holder;
  mutable std::optional<bool> m_hasPicture;  // known once asked, until the next load
};

// A new page for the document (its DocumentPageFactory).
std::unique_ptr<CDocumentPage> MakeHolderPage();
// The page holder of the document's page; null before the first page.
CPageHolder* PageHolderOf(const COrviReaderDoc& doc);
