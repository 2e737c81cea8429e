#include "page/page_builder.h"

#include "page/page_sheet.h"
#include "platform/xml_document.h"

std::unique_ptr<CPageRoot> BuildPageTree(std::u16string_view xml, const CHitList& hits, const CPageSource& source,
                                         int32_t pageNumber) {
  // The reply is UTF-16 whatever its declaration says; white space between elements is layout of
  // the XML, not text of the page, so it is not kept.
  const CXmlDocumentPtr document = CXmlDocument::ParseText(xml);
  if (document == nullptr) {
    return nullptr;
  }
  const CXmlNode documentElement = document->GetDocumentElement();
  if (documentElement.IsNull()) {
    return nullptr;
  }
  auto root = std::make_unique<CPageRoot>(source);
  root->AddChild(CreatePageSheet(documentElement, pageNumber, hits));
  const int32_t mode = source.plainMode ? 1 : 0;
  root->Arrange(kArrangePageLayout, 0, 0, mode);
  root->Arrange(kArrangeFlowed, 0, 0, mode);
  root->Arrange(kArrangeFinish, 0, 0, mode);
  return root;
}
