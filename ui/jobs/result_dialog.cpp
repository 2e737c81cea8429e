/*
 * Fills a table widget from XML and sorts it on header clicks. Showing the dialog triggers
 * OnInitDialog, so m_tableXml has to be set before show or exec. The first row makes the columns
 * and the later ones become lines. A header click turns the process-wide direction and passes it
 * to CListSorter.
 */
#include "ui/jobs/result_dialog.h"

#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/xml_access.h"
#include "ui/jobs/list_sorter.h"
#include "ui/platform/qt_text.h"

namespace {

bool g_sortAscending = false;  // turned before each sort

}  // namespace

CResultDialog::CResultDialog(QWidget* parent) : QDialog(parent), m_list(new QTableWidget(this)) {
  setObjectName(QStringLiteral("CResultDialog"));
  setWindowTitle(ToQString(CString(u"结果")));
  resize(560, 320);
  m_list->setObjectName(QString::number(kList));
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->verticalHeader()->hide();
  connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { OnColumnClick(column); });
  auto* close = new QPushButton(ToQString(CString(u"关闭")), this);
  close->setObjectName(QStringLiteral("1"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addWidget(close, 0, Qt::AlignRight);
}

bool CResultDialog::OnInitDialog() {
  // Cleared before the XML is parsed, so a failed load leaves no old lines. Columns are kept, and
  // a later fill reuses them.
  m_list->setRowCount(0);
  const CXmlDocumentPtr table = LoadXmlString(m_tableXml.view());
  if (!table) return false;
  bool titles = true;
  for (const CXmlNode& row : table->SelectNodes(u"//table/row")) {
    const std::vector<CXmlNode> fields = row.SelectNodes(u"field");
    if (titles) {
      titles = false;
      // Columns are made only once, and the check for fields also keeps the width division from
      // dividing by zero. A dialog 400 wide with two fields gets columns of 200.
      if (m_list->columnCount() == 0 && !fields.empty()) {
        m_list->setColumnCount(static_cast<int>(fields.size()));
        const int width = this->width() / static_cast<int>(fields.size());
        for (int c = 0; c < m_list->columnCount(); ++c) {
          m_list->setHorizontalHeaderItem(c, new QTableWidgetItem(ToQString(fields[c].GetText())));
          m_list->setColumnWidth(c, width);
        }
      }
      continue;
    }
    if (fields.empty()) continue;
    const int line = m_list->rowCount();
    m_list->insertRow(line);
    // Fields beyond the title row's count are dropped; a shorter row leaves its last cells without
    // an item.
    for (int c = 0; c < static_cast<int>(fields.size()) && c < m_list->columnCount(); ++c) {
      m_list->setItem(line, c, new QTableWidgetItem(ToQString(fields[c].GetText())));
    }
  }
  return true;
}

void CResultDialog::OnColumnClick(int column) {
  g_sortAscending = !g_sortAscending;
  CListSorter(m_list, column, false).Sort(g_sortAscending);
}

void CResultDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example on restoring a minimised
  // window; refilling then would lose the sorted order.
  if (!event->spontaneous()) OnInitDialog();
}
