// CListSorter: sorts the rows of a table by one column, as text (ignoring ASCII case) or as
// numbers (a text that is no number counts as 0). Every row keeps its cells and their data.
// User-interface thread.
#pragma once

class QTableWidget;

class CListSorter {
 public:
  CListSorter(QTableWidget* list, int column, bool numeric) : m_list(list), m_column(column), m_numeric(numeric) {}

  // Reorders the rows; equal keys keep their order.
  void Sort(bool ascending);

 private:
  QTableWidget* m_list;
  int m_column;
  bool m_numeric;
};
