// COptionPageGuanlian: the options page of the character-variant associations. One checkable
// row per association table of the user's "context.xml", ticked when the table's bit is in the
// mask, and the setting that hides partial page pictures. The caller sets the members before
// the sheet runs and reads them after OK. User-interface thread only.
#pragma once

#include <QWidget>

#include "ui/options/option_context.h"

class QCheckBox;
class QTreeWidget;

class COptionPageGuanlian : public QWidget {
 public:
  COptionPageGuanlian(const COptionContext& context, QWidget* parent = nullptr);

  // Fills the rows from the file and puts the members into the controls.
  void OnInitDialog();
  // Reads the controls back: the mask is the OR of the ticked rows' bits. Always accepts.
  bool OnOK();

  QTreeWidget* List() const { return m_list; }
  QCheckBox* HideImagesBox() const { return m_hideImagesBox; }

  int m_associationMask = 0;
  int m_hideImages = 0;

 private:
  const COptionContext& m_context;
  QTreeWidget* m_list;
  QCheckBox* m_hideImagesBox;
};
