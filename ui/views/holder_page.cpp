/*
 * Puts a page holder behind the document's page interface and remembers whether the page has a
 * picture. Loading and clearing forget that answer before they touch the holder, so the next
 * HasPicture call looks through the new page.
 */
#include "ui/views/holder_page.h"

#include "page/page_root.h"
#include "page/page_sheet.h"
#include "page/page_tool.h"
#include "ui/doc/document.h"

bool CHolderPage::LoadPage(const CString& xml, const CString& contentType, const CHitList& hits,
                           MatchOperation matchOperation, const CString& title, const CString& location,
                           CDataSource* connection, int pageNumber, int pageCount) {
  m_hasPicture.reset();
  return m_holder.LoadPage(xml, contentType, hits, matchOperation, title, location, connection, pageNumber, pageCount,
                           false) != 0;
}

void CHolderPage::Clear() {
  m_hasPicture.reset();
  m_holder.Clear();
}

bool CHolderPage::ToolServes(const CPageView* view) const {
  const CPageTool* tool = m_holder.GetTool();
  return tool != nullptr && tool->GetView() == view;
}

bool CHolderPage::HasPicture() const {
  if (!m_hasPicture) {
    // Set before the scan because the loop condition reads it; a null page or one without sheets
    // keeps this false.
    m_hasPicture = false;
    CPageRoot* root = m_holder.GetPage();
    for (int32_t i = 0; root != nullptr && i < root->GetChildCount() && !*m_hasPicture; ++i) {
      auto* sheet = dynamic_cast<CPageSheet*>(root->GetChild(i));
      m_hasPicture = sheet != nullptr && root->FindImage(sheet->GetImageName()) != nullptr;
    }
  }
  return *m_hasPicture;
}

std::unique_ptr<CDocumentPage> MakeHolderPage() { return std::make_unique<CHolderPage>(); }

CPageHolder* PageHolderOf(const COrviReaderDoc& doc) {
  // A null page and a page of another class both give null here. The holder is part of its page
  // and lives only as long.
  auto* page = dynamic_cast<CHolderPage*>(doc.GetPage());
  return page != nullptr ? page->GetHolder() : nullptr;
}
