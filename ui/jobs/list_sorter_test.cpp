/*
 * Sorts a one-column table three times in a row, by number up and down and then as text, and reads
 * the rows back after each sort.
 */
#include "ui/jobs/list_sorter.h"

#include <QTableWidget>

#include "ui/jobs/job_test_fixture.h"
#include "ui/platform/qt_text.h"

namespace {

class ListSorterTest : public JobTest {};

TEST_F(ListSorterTest, NumbersSortByValueAndTextsThatAreNoNumberCountAsZero) {
  QTableWidget list(4, 1);
  const char16_t* texts[] = {u"10", u"x", u"9", u"-1"};
  for (int r = 0; r < 4; ++r) list.setItem(r, 0, new QTableWidgetItem(ToQString(CString(texts[r]))));
  const auto order = [&] {
    std::vector<CString> out;
    for (int r = 0; r < list.rowCount(); ++r) out.push_back(FromQString(list.item(r, 0)->text()));
    return out;
  };
  CListSorter(&list, 0, true).Sort(true);
  // "x" counts as 0 and so lands between -1 and 9.
  EXPECT_EQ(order(), (std::vector<CString>{u"-1", u"x", u"9", u"10"}));
  CListSorter(&list, 0, true).Sort(false);
  EXPECT_EQ(order(), (std::vector<CString>{u"10", u"9", u"x", u"-1"}));
  CListSorter(&list, 0, false).Sort(true);  // as text "10" comes before "9"
  // By character code "-" precedes the digits and "x" follows them.
  EXPECT_EQ(order(), (std::vector<CString>{u"-1", u"10", u"9", u"x"}));
}

}  // namespace
