#include "ui/views/holder_page.h"

#include "ui/doc/document.h"

bool CHolderPage::LoadPage(const CString& xml, const CString& contentType, const CHitList& hits, int matchOperation,
                           const CString& title, const CString& location, CDataSource* connection, int pageNumber,
                           int pageCount) {
  return m_holder.LoadPage(xml, contentType, hits, matchOperation, title, location, connection, pageNumber, pageCount,
                           false) != 0;
}

std::unique_ptr<CDocumentPage> MakeHolderPage() { return std::make_unique<CHolderPage>(); }

CPageHolder* PageHolderOf(const COrviReaderDoc& doc) {
  auto* page = dynamic_cast<CHolderPage*>(doc.GetPage());
  return page != nullptr ? page->GetHolder() : nullptr;
}
