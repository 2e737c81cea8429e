/*
 * Sorts a table by lifting its cells into one record per row, ordering the records and putting the
 * cells back. The key is read before its cell leaves the table.
 */
#include "ui/jobs/list_sorter.h"

#include <QTableWidget>
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "ui/platform/qt_text.h"

namespace {

struct Row {
  CString text;
  long long number = 0;
  std::vector<QTableWidgetItem*> cells;
};

long long NumberOf(const QString& text) {
  bool ok = false;
  // A partly numeric text such as "12a" fails as a whole and gives 0.
  const long long number = text.trimmed().toLongLong(&ok);
  return ok ? number : 0;
}

}  // namespace

void CListSorter::Sort(bool ascending) {
  const int columns = m_list->columnCount();
  std::vector<Row> rows(m_list->rowCount());
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const QTableWidgetItem* key = m_list->item(r, m_column);
    const QString keyText = key ? key->text() : QString();
    rows[r].text = FromQString(keyText);
    rows[r].number = NumberOf(keyText);
    // takeItem gives up the table's ownership, so the same item can be set in another row.
    for (int c = 0; c < columns; ++c) rows[r].cells.push_back(m_list->takeItem(r, c));
  }
  const auto compare = [this](const Row& a, const Row& b) {
    if (m_numeric) return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    return a.text.CompareNoCase(b.text);
  };
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    const int order = compare(a, b);
    // Testing order > 0, not the negated ascending result, keeps equal rows in order when
    // descending too.
    return ascending ? order < 0 : order > 0;
  });
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    for (int c = 0; c < columns; ++c) m_list->setItem(r, c, rows[r].cells[c]);
  }
}
