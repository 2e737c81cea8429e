/*
 * Picks the tabs, fills the pages on first show and passes OK through them. The constructor reads
 * the user's file once to decide on the association tab, and that one flag then governs which
 * pages are initialised and asked on OK. Filling waits for the first show because callers set the
 * page members after construction.
 */
#include "ui/options/option_sheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "page/xml_attribute_file.h"
#include "ui/platform/qt_text.h"
#include "ui/platform/resource_file.h"

COptionContext MakeOptionContext(const CString& contextPath, const CUiTexts& texts) {
  COptionContext context{contextPath, texts, {}};
  // The sheet's own texts load under the code page of the shared texts, so tabs and buttons match
  // the rest of the interface.
  context.sheetTexts.Load(ResourceFilePath(kDialogsFileName), u"COptionSheet", texts.GetCodePage());
  return context;
}

// The colour page keeps a reference to the context, so the context must outlive the sheet.
COptionSheet::COptionSheet(const CString& caption, const COptionContext& context, QWidget* parent,
                           FontFamilySource fonts)
    : QDialog(parent),
      m_associationPage(context),
      m_colorPage(context, std::move(fonts)),
      m_tabs(new QTabWidget(this)),
      m_hasAssociationPage(ReadXmlFileAttribute(context.contextPath, u"//reader/reader_setting", u"variant_page") ==
                           u"1") {
  setWindowTitle(ToQString(caption));
  if (m_hasAssociationPage) {
    // addTab also gives the page a Qt parent. Members are destroyed before the base class deletes
    // child widgets, so the page detaches itself first and is not deleted twice.
    m_tabs->addTab(&m_associationPage, ToQString(context.sheetTexts.Get(u"association_page")));
  } else {
    m_associationPage.hide();
  }
  m_tabs->addTab(&m_colorPage, ToQString(context.sheetTexts.Get(u"color_page")));
  // OK and Cancel only: there is no Apply.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(ToQString(context.sheetTexts.Get(u"1")));
  buttons->button(QDialogButtonBox::Cancel)->setText(ToQString(context.sheetTexts.Get(u"2")));
  connect(buttons, &QDialogButtonBox::accepted, this, &COptionSheet::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &COptionSheet::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addWidget(buttons);
}

int COptionSheet::PageCount() const { return m_tabs->count(); }

void COptionSheet::showEvent(QShowEvent* event) {
  // Hiding and showing again sends this event again; refilling then would overwrite the user's
  // selections.
  if (!m_initialised) {
    m_initialised = true;
    if (m_hasAssociationPage) m_associationPage.OnInitDialog();
    m_colorPage.OnInitDialog();
  }
  QDialog::showEvent(event);
}

void COptionSheet::accept() {
  // This page's members may already be updated when the colour page refuses, so read results only
  // after acceptance.
  if (m_hasAssociationPage && !m_associationPage.OnOK()) {
    m_tabs->setCurrentWidget(&m_associationPage);
    return;
  }
  if (!m_colorPage.OnOK()) {
    m_tabs->setCurrentWidget(&m_colorPage);
    return;
  }
  QDialog::accept();
}
