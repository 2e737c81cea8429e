/*
 * Shows a bit mask as a list of ticks and a flag as a check box. The constructor only builds the
 * controls; OnInitDialog makes a row for each table of the context file and stores the table's
 * bits in it, and OnOK builds the mask again from the rows. The two public members must be set
 * before OnInitDialog and hold the user's choice after OnOK.
 */
#include "ui/options/option_page_association.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/xml_access.h"
#include "ui/options/scheme_list.h"
#include "ui/platform/qt_text.h"

namespace {

constexpr int kListControl = 1034;
constexpr int kHideImagesControl = 1035;
constexpr int kColumnHeaderText = 1000006;
constexpr int kBitRole = Qt::UserRole;

}  // namespace

// m_context is kept as a reference, so the context must outlive the page.
COptionPageGuanlian::COptionPageGuanlian(const COptionContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_list(new QTreeWidget(this)), m_hideImagesBox(new QCheckBox(this)) {
  m_list->setObjectName(QString::number(kListControl));
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setColumnCount(1);
  m_hideImagesBox->setObjectName(QString::number(kHideImagesControl));
  m_hideImagesBox->setText(ToQString(context.sheetTexts.Get(u"1035")));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addWidget(m_hideImagesBox);
}

void COptionPageGuanlian::OnInitDialog() {
  m_list->setHeaderLabels({ToQString(m_context.texts.GetUiTextById(kColumnHeaderText))});
  m_list->header()->resizeSection(0, m_list->viewport()->width() * 3 / 5);
  m_list->clear();
  if (const CXmlDocumentPtr doc = LoadXmlFile(m_context.contextPath)) {
    for (const CXmlNode& table : doc->SelectNodes(u"//items[@id=$id]/item", {{u"id", kAssociationListId}})) {
      const int bit = GetXmlAttrInt(table, u"normal");
      // The user's file names the tables in one language; the interface texts hold each name's forms.
      const CString name = m_context.texts.GetShownText(table.GetAttribute(u"text"));
      auto* row = new QTreeWidgetItem(m_list, {ToQString(name)});
      row->setData(0, kBitRole, bit);
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      // One shared bit is enough for a tick: a table with the bits 6 is ticked by the mask 2.
      row->setCheckState(0, (bit & m_associationMask) != 0 ? Qt::Checked : Qt::Unchecked);
    }
  }
  m_hideImagesBox->setChecked(m_hideImages != 0);
}

bool COptionPageGuanlian::OnOK() {
  // OR, not a sum: tables of several bits that share one must not carry into another.
  int mask = 0;
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = m_list->topLevelItem(i);
    // Ticked rows with the bits 1 and 3 give 3, where a sum would give 4, a bit that neither has.
    // Bits of the old mask that no row carries are not kept.
    if (row->checkState(0) == Qt::Checked) mask |= row->data(0, kBitRole).toInt();
  }
  m_associationMask = mask;
  m_hideImages = m_hideImagesBox->isChecked() ? 1 : 0;
  return true;
}
