// COptionSheet: the options sheet of the options command. The association page comes first,
// only when the user's "context.xml" asks for it (`variant_page` "1" of //reader/reader_setting),
// then the colour page always. OK runs each shown page's OK; a page that refuses keeps the
// sheet open on it. User-interface thread only.
#pragma once

#include <QDialog>
#include <memory>

#include "ui/options/option_context.h"
#include "ui/options/option_page_association.h"
#include "ui/options/option_page_color.h"

class QTabWidget;

class COptionSheet : public QDialog {
 public:
  COptionSheet(const CString& caption, const COptionContext& context, QWidget* parent = nullptr,
               FontFamilySource fonts = InstalledFontFamilies);

  // True when the association page is shown.
  bool HasAssociationPage() const { return m_hasAssociationPage; }
  int PageCount() const;
  // Runs the pages' OK; the sheet is accepted when all accept.
  void accept() override;

  COptionPageGuanlian m_associationPage;
  COptionPageColor m_colorPage;

 protected:
  // The pages read their members when the sheet is first shown: the caller sets them between
  // construction and exec().
  void showEvent(QShowEvent* event) override;

 private:
  QTabWidget* m_tabs;
  bool m_hasAssociationPage;
  bool m_initialised = false;
};
