/*
 * Runs the dialog on small XML tables: first filling it by direct calls to OnInitDialog, then
 * sorting it by real mouse clicks on a shown dialog. The sort direction outlives each dialog and
 * each test, so the sorting test works out the current direction from what it sees instead of
 * assuming one.
 */
#include "ui/jobs/result_dialog.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QTest>

#include "ui/jobs/job_test_fixture.h"
#include "ui/platform/qt_text.h"

namespace {

class ResultDialogTest : public JobTest {
 protected:
  // Reads a column from top to bottom; each row needs an item in it, because the pointer is used
  // unchecked.
  static std::vector<CString> Column(const CResultDialog& dialog, int column) {
    std::vector<CString> texts;
    for (int r = 0; r < dialog.m_list->rowCount(); ++r) {
      texts.push_back(FromQString(dialog.m_list->item(r, column)->text()));
    }
    return texts;
  }
  void ClickHeader(CResultDialog& dialog, int column) {
    QHeaderView* header = dialog.m_list->horizontalHeader();
    // Four pixels inside the section's left edge and halfway down, in viewport coordinates,
    // because the header's viewport is what receives the mouse event.
    const QPoint at(header->sectionViewportPosition(column) + 4, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }
};

// The second column holds two texts that differ only in case and one that sorts after both, so it
// tests ties as well as order. The empty row must vanish, leaving three lines.
constexpr char16_t kReport[] =
    u"<table><row><field>文件</field><field>结果</field></row>"
    u"<row><field>b.okb</field><field>abc</field></row>"
    u"<row/>"
    u"<row><field>a.okb</field><field>ABC</field></row>"
    u"<row><field>c.okb</field><field>Abd</field></row></table>";

TEST_F(ResultDialogTest, TheTitleRowMakesTheColumnsAndRowsWithoutFieldsAreSkipped) {
  const struct {
    const char16_t* xml;
    bool loads;
    int columns;
    int lines;
  } cases[] = {
      {u"<table><row><field>文件</field><field>结果</field></row></table>", true, 2, 0},
      {kReport, true, 2, 3},
      {u"<table><row><field>a</field>", false, 0, 0},
      {u"", false, 0, 0},
  };
  for (const auto& c : cases) {
    CResultDialog dialog;
    dialog.resize(400, 300);
    dialog.m_tableXml = c.xml;
    EXPECT_EQ(dialog.OnInitDialog(), c.loads) << CString(c.xml).ToUtf8();
    EXPECT_EQ(dialog.m_list->columnCount(), c.columns) << CString(c.xml).ToUtf8();
    EXPECT_EQ(dialog.m_list->rowCount(), c.lines) << CString(c.xml).ToUtf8();
  }
  CResultDialog dialog;
  dialog.resize(400, 300);
  dialog.m_tableXml = kReport;
  dialog.OnInitDialog();
  EXPECT_EQ(FromQString(dialog.m_list->horizontalHeaderItem(1)->text()), u"结果");
  // Half of the 400 set above, as the title row has two fields.
  EXPECT_EQ(dialog.m_list->columnWidth(0), 200);
  EXPECT_EQ(Column(dialog, 0), (std::vector<CString>{u"b.okb", u"a.okb", u"c.okb"}));
}

TEST_F(ResultDialogTest, HeaderClicksTurnOneSharedDirectionAndRowsKeepTheirData) {
  CResultDialog first;
  first.m_tableXml = kReport;
  first.show();
  // Marks each first-column item with its row number before sorting, to show later that items move
  // with their data instead of only their texts being rewritten.
  for (int r = 0; r < first.m_list->rowCount(); ++r) first.m_list->item(r, 0)->setData(Qt::UserRole, r);
  // Text sorting ignores case: "abc" and "ABC" are equal and keep their order.
  ClickHeader(first, 1);
  const std::vector<CString> once = Column(first, 0);
  ClickHeader(first, 1);
  const std::vector<CString> twice = Column(first, 0);
  const std::vector<CString> ascending{u"b.okb", u"a.okb", u"c.okb"};
  // Not the plain reverse of the ascending list: b.okb and a.okb tie on the second column, so
  // b.okb stays ahead of a.okb in both directions.
  const std::vector<CString> descending{u"c.okb", u"b.okb", u"a.okb"};
  // An earlier click in the same process may have left the direction either way, so both orders
  // pass as long as the two clicks differ.
  EXPECT_TRUE((once == ascending && twice == descending) || (once == descending && twice == ascending));
  // Two clicks bring the direction back to where it began, so a descending second click means the
  // next one ascends.
  const bool ascendingNext = twice == descending;
  for (int r = 0; r < first.m_list->rowCount(); ++r) {
    const CString name = FromQString(first.m_list->item(r, 0)->text());
    const int original = name == u"b.okb" ? 0 : (name == u"a.okb" ? 1 : 2);
    EXPECT_EQ(first.m_list->item(r, 0)->data(Qt::UserRole).toInt(), original);
  }
  // Another dialog, another column: the direction goes on turning.
  CResultDialog second;
  second.m_tableXml = kReport;
  second.show();
  ClickHeader(second, 0);
  EXPECT_EQ(Column(second, 0), ascendingNext ? (std::vector<CString>{u"a.okb", u"b.okb", u"c.okb"})
                                             : (std::vector<CString>{u"c.okb", u"b.okb", u"a.okb"}));
}

}  // namespace
