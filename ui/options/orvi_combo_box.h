// COrviComboBox: a drop-down list filled from a numbered list of an XML file: the `items`
// element of an id (and language), whose `item` children give the text shown and the number
// kept as the item's data. User-interface thread only.
#pragma once

#include <QComboBox>

#include "platform/cstring.h"

class COrviComboBox : public QComboBox {
 public:
  explicit COrviComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}

  // Empties the list and fills it from the list listId of the file: of that language when
  // codePage is not 0, else the first of that id. Selects the last item whose number is
  // selectedValue (-1: the list's `default`), else the first item. False, and the list empty,
  // when the path is empty, the file does not load or holds no such list.
  bool LoadItems(const CString& xmlPath, int listId, int selectedValue, int codePage);
  // The selected item's number; 0 without a valid selection.
  int GetSelectedValue() const;

  const CString& XmlPath() const { return m_xmlPath; }
  int ListId() const { return m_listId; }

 private:
  CString m_xmlPath;
  int m_listId = 0;
};
