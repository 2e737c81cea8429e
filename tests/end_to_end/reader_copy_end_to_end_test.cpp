// The copy command as a new user meets it offline on the sample library: columns dragged over in
// the printed tab and copied with Ctrl+C give the book's characters (the horizontal forms of the
// punctuation, as the horizontal tab draws them) with a line break at every column, cut to the
// account's limit, and the status bar says so; the horizontal tab copies the same forms.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTabBar>
#include <QTest>

#include "common/code_points.h"
#include "common/number_text.h"
#include "common/punctuation.h"
#include "page/page_holder.h"
#include "page/page_root.h"
#include "tests/end_to_end/started_reader_fixture.h"
#include "ui/app/account_values.h"
#include "ui/views/holder_page.h"
#include "ui/views/orvi_base_view.h"
#include "ui/views/reader_view.h"
#include "ui/views/tab_view.h"

namespace {

constexpr char16_t kTitle[] = u"經部/四書類//論語/学而篇";

class ReaderCopyTest : public orvi::test::StartedReaderTest {
 protected:
  void SetUp() override {
    StartedReaderTest::SetUp();
    if (HasFatalFailure()) return;
    ActivateWindow();
    ASSERT_EQ(Doc().OpenLocation(kTitle, u"lunyu/c1", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
    QTest::qWait(100);
  }
  COrviBaseView* View(int tab) { return m_pane->View()->GetPageView(tab); }
  CPageHolder& Holder() { return *PageHolderOf(Doc()); }
  // Row index of the page's first block (a column in the printed tab, a line in the horizontal).
  const CPageElement* Row(int index) {
    const CPageElement* block = Holder().GetPage();
    for (int level = 0; level < 2 && block != nullptr; ++level) {
      block = static_cast<const CElementContainer*>(block)->GetChild(0);
    }
    return static_cast<const CElementContainer*>(block)->GetChild(index);
  }
  // Drags in the tab's view from the start of row first to the end of row last, as a reader
  // selects text.
  void DragOverRows(int tab, int first, int last) {
    COrviBaseView* view = View(tab);
    const bool useA = view->IsGroup1();
    const double zoom = Doc().GetZoom(useA);
    const POINT scroll = view->GetScrollPosition();
    const auto at = [&](int x, int y) {
      return QPoint(static_cast<int>(x * zoom) - scroll.x, static_cast<int>(y * zoom) - scroll.y);
    };
    const RECT from = Row(first)->GetRect(useA);
    const RECT to = Row(last)->GetRect(useA);
    // Down the columns as printed, along the lines in the flowed text.
    const QPoint start = useA ? at((from.left + from.right) / 2, from.top + 2)
                              : at(from.left + 2, (from.top + from.bottom) / 2);
    const QPoint end = useA ? at((to.left + to.right) / 2, to.bottom - 2) : at(to.right - 2, (to.top + to.bottom) / 2);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(view->viewport(), end);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, end);
    QTest::qWait(20);
  }
  // Ctrl+C on the tab's view; the clipboard's text.
  CString CopyWithTheKeys(int tab) {
    QApplication::clipboard()->clear();
    View(tab)->setFocus();
    QTest::keyClick(View(tab), Qt::Key_C, Qt::ControlModifier);
    // A loaded machine may deliver the copy late: waited for, up to two seconds.
    for (int tries = 0; tries < 100 && QApplication::clipboard()->text().isEmpty(); ++tries) QTest::qWait(20);
    return FromQString(QApplication::clipboard()->text());
  }
  // The rows' characters as the book has them: the page's vertical forms turned horizontal, one
  // line each.
  CString BookLines(int first, int last) {
    static const CPunctMap toHorizontal = BuildVerticalToHorizontalMap();
    CString lines;
    for (int i = first; i <= last; ++i) {
      CString row = Row(i)->GetText(false);
      row.Replace(u"\r\n", u"");
      lines += MapCharsThroughTable(toHorizontal.get(), row) + (i < last ? u"\n" : u"");
    }
    return lines;
  }
};

TEST_F(ReaderCopyTest, FourColumnsCopyAsTheBooksLinesCutToTheLimitAndTheStatusBarSaysSo) {
  DragOverRows(1, 1, 4);
  const CString copied = CopyWithTheKeys(1);
  const CString whole = BookLines(1, 4);
  ASSERT_GT(CountCodePoints(whole.view()), kDefaultCopyLimit);
  EXPECT_EQ(copied, CodePointsToText([&] {
              std::vector<int32_t> points = TextToCodePoints(whole);
              points.resize(kDefaultCopyLimit);
              return points;
            }()))
      << copied.ToUtf8();
  EXPECT_NE(copied.Find(u'\n'), -1);
  EXPECT_NE(copied.Find(u'「'), -1) << copied.ToUtf8();
  EXPECT_EQ(copied.FindOneOf(u"\uFE41\uFE42\r"), -1) << copied.ToUtf8();
  EXPECT_EQ(FromQString(m_frame->StatusPane(0)->text()), m_app->GetUiText(u"copy_cut") + IntToText(kDefaultCopyLimit));

  // Two columns are within the limit: copied whole, and the status bar has nothing to say.
  m_frame->StatusPane(0)->clear();
  DragOverRows(1, 1, 2);
  EXPECT_EQ(CopyWithTheKeys(1), BookLines(1, 2));
  EXPECT_EQ(FromQString(m_frame->StatusPane(0)->text()), CString());
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(ReaderCopyTest, TheHorizontalTabCopiesTheFormsItDraws) {
  QTabBar* bar = m_pane->View()->GetTabView()->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
  for (int tries = 0; tries < 100 && !View(2)->isVisible(); ++tries) QTest::qWait(20);
  QTest::qWait(100);
  DragOverRows(2, 1, 1);
  const CString copied = CopyWithTheKeys(2);
  EXPECT_EQ(copied, BookLines(1, 1));
  EXPECT_NE(copied.Find(u'「'), -1) << copied.ToUtf8();
}

}  // namespace
