/*
 * Reads the texts of one dialog class and code page from an XML file into a map, from which Get
 * answers by id.
 */
#include "ui/dialogs/dialog_texts.h"

#include "common/number_text.h"
#include "common/status_codes.h"
#include "ui/platform/resource_file.h"
#include "ui/platform/ui_text.h"

int CDialogTexts::Load(const CString& path, std::u16string_view dialogClass, int codePage) {
  // Cleared first, so that a failed load leaves no texts of an earlier one.
  m_texts.clear();
  CXmlDocumentPtr document;
  if (const int status = LoadResourceFile(path, &document); status != status::kOk) return status;
  const CXmlNode texts = document->SelectSingleNode(
      u"/dialogs/dialog[@class = $class]/texts[@cp = $cp]",
      {{u"class", CString(dialogClass)}, {u"cp", IntToText(ResolveUiCodePage(codePage, 0))}});
  if (!texts) return status::kSystemFileWrong;
  for (const CXmlNode& text : ChildElements(texts)) {
    // emplace keeps the first text when an id occurs twice.
    if (text.GetName() == u"text") m_texts.emplace(text.GetAttribute(u"id").str(), text.GetText());
  }
  return status::kOk;
}

CString CDialogTexts::Get(std::u16string_view id) const {
  const auto found = m_texts.find(id);
  return found == m_texts.end() ? CString() : found->second;
}
