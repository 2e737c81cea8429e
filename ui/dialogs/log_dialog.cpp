/*
 * Lists the items of an XML log in a read-only table. OnInitDialog sets up the columns once and
 * then calls LoadItems, which rebuilds the rows from m_logXml. Both walk kColumns, whose names
 * serve as attribute names and as the ids of the heading texts.
 */
#include "ui/dialogs/log_dialog.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <iterator>

#include "common/xml_access.h"
#include "ui/platform/qt_text.h"

namespace {

// The attributes shown, in column order, and each column's share of the list's width.
constexpr const char16_t* kColumns[] = {u"event", u"time", u"title", u"subject"};
// Parallel to kColumns and adding up to 1: a viewport 480 wide gives columns of 80, 160, 120 and
// 120.
constexpr double kColumnShares[] = {1.0 / 6, 1.0 / 3, 1.0 / 4, 1.0 / 4};

}  // namespace

CLogDialog::CLogDialog(int codePage, QWidget* parent)
    : CSmallDialog(u"CLogDialog", codePage, parent), m_list(new QTableWidget(this)) {
  m_list->setObjectName(QString::number(kList));
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->verticalHeader()->hide();
  m_list->setMinimumSize(480, 240);
  m_layout->addWidget(m_list);
  AddButtons();
}

void CLogDialog::OnInitDialog() {
  CSmallDialog::OnInitDialog();
  // A second run finds the columns in place and keeps their headings and widths.
  if (m_list->columnCount() == 0) {
    const int width = m_list->viewport()->width();
    m_list->setColumnCount(std::size(kColumns));
    for (int column = 0; column < m_list->columnCount(); ++column) {
      auto* heading = new QTableWidgetItem(ToQString(Text(kColumns[column])));
      heading->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      m_list->setHorizontalHeaderItem(column, heading);
      m_list->setColumnWidth(column, static_cast<int>(width * kColumnShares[column]));
    }
  }
  LoadItems();
}

void CLogDialog::LoadItems() {
  // Emptied before the parse, so a text that does not load leaves no old rows.
  m_list->setRowCount(0);
  const CXmlDocumentPtr log = LoadXmlString(m_logXml.view());
  if (!log) return;
  for (const CXmlNode& item : log->SelectNodes(u"//item")) {
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    for (int column = 0; column < m_list->columnCount(); ++column) {
      m_list->setItem(row, column, new QTableWidgetItem(ToQString(item.GetAttribute(kColumns[column]))));
    }
  }
}
