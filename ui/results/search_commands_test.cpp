/*
 * Runs the search commands against a host that writes down most of the calls it gets as text, so
 * that one comparison checks the calls, their arguments and their order. The dialogs are real but
 * are answered by a runner that accepts or rejects them at once. Each search is tried with Cancel
 * before OK, to show that a cancelled dialog leaves the condition alone.
 */
#include "ui/results/search_commands.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>

#include "ui/dialogs/dialog_test_fixture.h"
#include "ui/dialogs/small_dialog.h"
#include "ui/platform/qt_text.h"
#include "ui/search/fulltext_condition_dialog.h"
#include "ui/search/search_condition.h"

namespace {

using Calls = std::vector<CString>;

// Holds the condition, class and start that the commands read back. It begins at class 7 and
// record 30, so a reset to class 1 and record 0 can be told from no change. SetResultScope is not
// recorded as a call; its effect shows in the numbers of the "Show" entry.
class RecordingSearchHost : public CSearchCommandHost {
 public:
  explicit RecordingSearchHost(CUiTexts texts) : texts(std::move(texts)) {}
  CSearchCondition& GetSearchCondition() override { return condition; }
  const CUiTexts& GetUiTexts() const override { return texts; }
  QWidget* DialogParent() override { return nullptr; }
  int GetCurrentClassId() const override { return classId; }
  int GetResultStart() const override { return start; }
  void SetResultScope(int newClass, int newStart) override {
    classId = newClass;
    start = newStart;
  }
  void SetStatusText(const CString& text) override { calls.push_back(u"Status(" + text + u")"); }
  void AddSearchHistory(HistoryType type, const CString& xml, const CString& title) override {
    CString call;
    call.Format(u"History(%d,%s,%s)", static_cast<int>(type), xml, title);
    calls.push_back(call);
  }
  void ShowSearchResult(int shownClass, const CString& expr, const CString& expr2) override {
    CString call;
    // The start is the host's own at the moment of the call, so the entry also proves that the
    // scope was set before the page was shown.
    call.Format(u"Show(%d,%d,%s,%s)", shownClass, start, expr, expr2);
    calls.push_back(call);
  }
  void RebuildTree(int mode) override { calls.push_back(mode == 0 ? u"Rebuild(0)" : u"Rebuild(1)"); }
  void ActivateResultTab() override { calls.push_back(u"Tab0"); }

  CUiTexts texts;
  CSearchCondition condition;
  int classId = 7;
  int start = 30;
  Calls calls;
};

class SearchCommandsTest : public DialogTest {
 protected:
  // Answers the dialog: OK or Cancel, first noting the keyword it was opened with.
  DialogRunner Answer(bool ok) {
    return [this, ok](QDialog& dialog) {
      // The runner gets the dialog before its controls are filled, so this has to precede reading
      // the keyword.
      static_cast<CSmallDialog&>(dialog).OnInitDialog();
      // A dialog with no line edit of this id leaves m_shownKeyword as it was.
      if (auto* keyword = dialog.findChild<QLineEdit*>(QString::number(CFulltextConditionDlg::kKeywordEdit))) {
        m_shownKeyword = FromQString(keyword->text());
      }
      ok ? dialog.accept() : dialog.reject();
      return dialog.result();
    };
  }

  RecordingSearchHost m_host{Texts()};
  CString m_shownKeyword;
};

TEST_F(SearchCommandsTest, TheCatalogueSearchStartsInClassOneWithoutTheKeywordAndRecordsItself) {
  m_host.condition.m_title = u"论语";
  m_host.condition.m_keyword = u"学而";
  EXPECT_FALSE(RunBibliographicSearch(m_host, Answer(false)));
  EXPECT_TRUE(m_host.calls.empty());
  EXPECT_EQ(m_host.condition.m_keyword, u"学而");

  ASSERT_TRUE(RunBibliographicSearch(m_host, Answer(true)));
  const CSearchCondition& condition = m_host.condition;
  EXPECT_TRUE(condition.m_keyword.IsEmpty());
  // The expected texts are built from the condition after OK, so the history must have received
  // the edited condition. The second expression is empty because the keyword was dropped.
  EXPECT_EQ(m_host.calls,
            (Calls{u"Status(棲文古籍庫)",
                   u"History(1," + condition.ToXml() + u",书目检索：" + condition.GetDisplayText(m_host.texts) + u")",
                   u"Show(1,0," + condition.BuildBibliographicExpression() + u",)", u"Rebuild(0)", u"Tab0"}));
  EXPECT_EQ(m_host.classId, 1);
  EXPECT_EQ(m_host.start, 0);
}

TEST_F(SearchCommandsTest, TheSelectionSearchTakesTwentyCodePointsOnAnEmptiedCondition) {
  m_host.condition.m_title = u"论语";
  m_host.condition.m_options = CSearchCondition::kMatchCount;
  // Without the line break the first 20 code points are 5 + 4 + 1 + 6 + 4, ending at 乐乎. U+20000
  // takes two UTF-16 units, so a cut at 20 units would lose the last 乎.
  const CString selection = u"学而时习之\r\n不亦说乎\U00020000有朋自远方来不亦乐乎人不知而不愠";
  EXPECT_FALSE(RunSelectionSearch(m_host, selection, Answer(false)));
  EXPECT_EQ(m_host.condition.m_title, u"论语");

  ASSERT_TRUE(RunSelectionSearch(m_host, selection, Answer(true)));
  EXPECT_EQ(m_shownKeyword, u"学而时习之不亦说乎\U00020000有朋自远方来不亦乐乎");
  const CSearchCondition& condition = m_host.condition;
  EXPECT_TRUE(condition.m_title.IsEmpty());
  // The options outlive the emptying of the texts.
  EXPECT_EQ(condition.m_options, CSearchCondition::kMatchCount);
  ASSERT_EQ(m_host.calls.size(), 5u);
  EXPECT_EQ(m_host.calls[1], u"History(2," + condition.ToXml() + u"," + m_host.texts.GetUiTextById(1000001) + u"：" +
                                 condition.GetDisplayText(m_host.texts) + u")");
  EXPECT_EQ(m_host.calls[2], u"Show(1,0,," + condition.BuildFulltextExpression() + u")");
}

TEST_F(SearchCommandsTest, NavigationMovesTheStartAndShowsTheCurrentCondition) {
  m_host.condition.m_keyword = u"仁";
  NavigateResults(m_host, u"GOTO[25,9]");
  NavigateResults(m_host, u"PREV");
  const CString expr2 = m_host.condition.BuildFulltextExpression();
  // Class 7 stays, and neither a status, a history entry nor a tree rebuild appears among the
  // calls.
  EXPECT_EQ(m_host.calls, (Calls{u"Show(7,20,," + expr2 + u")", u"Tab0", u"Show(7,10,," + expr2 + u")", u"Tab0"}));
}

}  // namespace
