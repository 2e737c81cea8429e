/*
 * Turns one list of an XML file into combo rows, with each row's number kept as item data so that
 * selection works by number and not by position.
 */
#include "ui/options/orvi_combo_box.h"

#include "common/number_text.h"
#include "common/xml_access.h"
#include "ui/platform/qt_text.h"

bool COrviComboBox::LoadItems(const CString& xmlPath, int listId, int selectedValue, int codePage) {
  clear();
  if (xmlPath.IsEmpty()) return false;
  const CXmlDocumentPtr doc = LoadXmlFile(xmlPath);
  if (!doc) return false;
  const CXmlNode list = codePage != 0 ? doc->SelectSingleNode(u"//items[@id=$id and @lang=$cp]",
                                                              {{u"id", listId}, {u"cp", IntToText(codePage)}})
                                      : doc->SelectSingleNode(u"//items[@id=$id]", {{u"id", listId}});
  if (!list) return false;
  // -1 is reserved for "use the default", so it cannot be used to ask for an item numbered -1.
  if (selectedValue == -1) selectedValue = TextToInt(list.GetAttribute(u"default"));
  int selected = 0;
  for (const CXmlNode& item : list.SelectNodes(u"item")) {
    const int value = TextToInt(item.GetAttribute(u"normal"));
    addItem(ToQString(item.GetAttribute(u"text")), value);
    if (value == selectedValue) selected = count() - 1;
  }
  if (count() > 0) setCurrentIndex(selected);
  // Set only on success: after a failed load the rows are gone, but these still name the previous
  // list.
  m_xmlPath = xmlPath;
  m_listId = listId;
  return true;
}

int COrviComboBox::GetSelectedValue() const {
  const int index = currentIndex();
  return index >= 0 && index < count() ? itemData(index).toInt() : 0;
}
