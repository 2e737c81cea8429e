/*
 * Tests the search condition dialogs by typing into their real controls and calling OnOK or
 * clicking their buttons, without a modal loop. The table-driven tests build a fresh dialog for
 * each case and compare its result, the messages shown and the values taken over. Inner dialogs of
 * the full-text dialog are answered by a function set before the button is clicked. The last test
 * covers the editing functions around the dialogs, which copy a condition back only on OK.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>

#include "ui/dialogs/dialog_test_fixture.h"
#include "ui/platform/resource_file.h"
#include "ui/search/book_filter_dialog.h"
#include "ui/search/condition_editing.h"
#include "ui/search/condition_limits.h"
#include "ui/search/fulltext_condition_dialog.h"
#include "ui/search/keyword_advance_dialog.h"
#include "ui/search/search_condition_dialog.h"

namespace {

// A control's object name is its numeric id as text. The id must belong to a control of the type
// asked for; otherwise the lookup gives null and the failure names the id.
template <typename Widget>
Widget* Control(QWidget& dialog, int id) {
  Widget* control = dialog.findChild<Widget*>(QString::number(id));
  EXPECT_NE(control, nullptr) << id;
  return control;
}

void Type(QWidget& dialog, int id, const CString& text) { Control<QLineEdit>(dialog, id)->setText(ToQString(text)); }

// Counts pieces, not units: 30 times a character outside the basic plane gives 60 UTF-16 units,
// which is how the limits are shown to count characters.
CString Repeat(std::u16string_view piece, int count) {
  CString text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// A text with "\r\n" line ends as a plain-text edit shows it.
QString ShownLines(const CString& text) {
  CString lines(text);
  lines.Replace(u"\r\n", u"\n");
  return ToQString(lines);
}

// The full-text dialog with its two inner dialogs answered by script instead of run.
class ScriptedFulltextDlg : public CFulltextConditionDlg {
 public:
  using CFulltextConditionDlg::CFulltextConditionDlg;
  std::function<int(QDialog&)> answer;

 protected:
  int RunDialog(QDialog& dialog) override {
    // The inner dialog is never shown, so its controls have to be filled here before the script
    // reads or types into them.
    if (auto* small = dynamic_cast<CSmallDialog*>(&dialog)) small->OnInitDialog();
    return answer(dialog);
  }
};

class ConditionDialogsTest : public DialogTest {
 protected:
  // The message shown last, as its interface id's text; empty when none.
  CString LastMessage() const { return m_messages.empty() ? CString() : m_messages.back(); }
  CString UiText(int id) const { return Texts().GetUiTextById(id); }
};

// The limit is 30 characters for each field after trimming. With all three fields too long, the
// one message is the title's, so the checks run in that order and stop at the first failure.
TEST_F(ConditionDialogsTest, TheCatalogueDialogKeepsTheLimitsPerFieldAndStaysOpenWithTheMessage) {
  const CString thirty = Repeat(u"书", 30);
  const CString thirtyOne = Repeat(u"书", 31);
  const CString thirtyWide = Repeat(u"\U00020000", 30);  // 60 units, 30 characters
  struct Case {
    CString title, creator, abstract;
    int message;  // 0: accepted
  };
  const Case cases[] = {
      {thirty, u"", u"", 0},
      {u"  " + thirty + u"  ", u"", u"", 0},
      {thirtyWide, thirtyWide, thirtyWide, 0},
      {thirtyOne, u"", u"", kTitleTooLongMessage},
      {u"", thirtyOne, u"", kCreatorTooLongMessage},
      {u"", u"", thirtyOne, kAbstractTooLongMessage},
      {thirtyOne, thirtyOne, thirtyOne, kTitleTooLongMessage},
      {u"   ", u" ", u"", kNoCatalogueFieldMessage},
      {u"", u"", u"", kNoCatalogueFieldMessage},
      {u"\u3000", u"", u"", 0},  // only U+0020 is trimmed
      {u"", u"", u" 仁 ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToQString(c.title + u"|" + c.creator + u"|" + c.abstract).toStdString());
    m_messages.clear();
    CSearchConditionDlg dialog(Texts());
    dialog.OnInitDialog();
    // Typing has to follow OnInitDialog, which loads the members into the controls and would
    // overwrite the typed text.
    Type(dialog, CSearchConditionDlg::kTitleEdit, c.title);
    Type(dialog, CSearchConditionDlg::kCreatorEdit, c.creator);
    Type(dialog, CSearchConditionDlg::kAbstractEdit, c.abstract);
    dialog.OnOK();
    // Rejected is also the result of a dialog that has not been closed, so for a refused OK it
    // stands for a dialog still open.
    EXPECT_EQ(dialog.result(), c.message == 0 ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(m_messages, c.message == 0 ? std::vector<CString>{} : std::vector<CString>{UiText(c.message)});
    // Copied, trimmed, before the checks.
    EXPECT_EQ(dialog.m_condition.m_title, TrimBlanks(c.title));
    // Holds for refused input as well: the catalogue dialog takes its texts over first and checks
    // them afterwards.
    EXPECT_EQ(dialog.m_condition.m_abstract, TrimBlanks(c.abstract));
  }
  // Guards the table above: if an interface text were missing, two empty texts would compare equal
  // and the message check would prove nothing.
  for (const int id :
       {kTitleTooLongMessage, kCreatorTooLongMessage, kAbstractTooLongMessage, kNoCatalogueFieldMessage}) {
    EXPECT_FALSE(UiText(id).IsEmpty()) << id;
  }
}

TEST_F(ConditionDialogsTest, TheCatalogueDialogShowsTheConditionAndSetsOnlyTheVariantBit) {
  CSearchConditionDlg dialog(Texts());
  dialog.m_condition.m_title = u"论语";
  dialog.m_condition.m_abstract = u"仁";
  // Bit 2 is the variant option and 16 one the dialog does not show. Unticking the box must clear
  // the first and carry the second through, so 18 becomes 16.
  dialog.m_condition.m_options = 2 | 16;
  dialog.OnInitDialog();
  EXPECT_EQ(Control<QLineEdit>(dialog, 1000)->text(), QString::fromUtf16(u"论语"));
  EXPECT_EQ(Control<QLineEdit>(dialog, 1002)->text(), QString::fromUtf16(u"仁"));
  QCheckBox* variant = Control<QCheckBox>(dialog, CSearchConditionDlg::kVariantCheck);
  EXPECT_TRUE(variant->isChecked());
  variant->setChecked(false);
  Control<QPushButton>(dialog, 1)->click();  // the OK button runs the checks
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.m_condition.m_options, 16);
}

// Blanks count and are kept here: 28 characters between two blanks make exactly the permitted 30,
// and a single blank is a keyword, while an empty text is refused.
TEST_F(ConditionDialogsTest, TheFulltextDialogTakesTheKeywordUntrimmedWithinTheLimit) {
  const struct {
    CString keyword;
    int message;
  } cases[] = {
      {u" " + Repeat(u"学", 28) + u" ", 0},
      {Repeat(u"学", 31), kKeywordTooLongMessage},
      {Repeat(u"\U0002A6A5", 30), 0},
      {u"", kKeywordMissingMessage},
      {u" ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToQString(c.keyword).toStdString());
    m_messages.clear();
    CFulltextConditionDlg dialog(Texts());
    dialog.m_condition.m_keyword = u"旧";
    dialog.OnInitDialog();
    Type(dialog, CFulltextConditionDlg::kKeywordEdit, c.keyword);
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), c.message == 0 ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(m_messages, c.message == 0 ? std::vector<CString>{} : std::vector<CString>{UiText(c.message)});
    // Unlike the catalogue dialog, this one leaves the condition's old keyword in place when it
    // refuses the new one.
    EXPECT_EQ(dialog.m_condition.m_keyword, c.message == 0 ? c.keyword : CString(u"旧"));
  }
}

TEST_F(ConditionDialogsTest, TheOptionRowsFollowTheirOrderTickFromTheOptionsAndGiveTheTickedBits) {
  CFulltextConditionDlg dialog(Texts());
  dialog.m_condition.m_keyword = u"仁";
  // 8 and 16 have rows and must come up ticked; 64 has none, which the result below depends on.
  dialog.m_condition.m_options = 8 | 16 | 64;
  dialog.show();  // showing fills the rows
  QTreeWidget* list = Control<QTreeWidget>(dialog, CFulltextConditionDlg::kOptionList);
  ASSERT_EQ(list->topLevelItemCount(), 6);
  EXPECT_EQ(list->headerItem()->text(0), QString::fromUtf16(u"检索选项"));
  // The option bit of each row from top to bottom; it is not ascending, so a row number cannot be
  // turned into a bit by shifting.
  const int order[] = {4, 8, 1, 2, 16, 32};
  for (int row = 0; row < 6; ++row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    EXPECT_EQ(item->text(0), ToQString(CSearchCondition::GetOptionText(order[row], 936)));
    EXPECT_EQ(item->checkState(0) == Qt::Checked, order[row] == 8 || order[row] == 16) << order[row];
  }
  EXPECT_EQ(Control<QLineEdit>(dialog, CFulltextConditionDlg::kKeywordEdit)->text(), QString::fromUtf16(u"仁"));
  // Row 0 adds 4, row 1 takes away 8 and row 5 adds 32, while 16 stays ticked from the start;
  // together that gives 52.
  list->topLevelItem(0)->setCheckState(0, Qt::Checked);
  list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  list->topLevelItem(5)->setCheckState(0, Qt::Checked);
  dialog.OnOK();
  EXPECT_EQ(dialog.m_condition.m_options, 4 | 16 | 32);  // 64 has no row and is cleared

  // The accepted dialog is shown a second time, which runs the filling of the rows again.
  dialog.show();
  for (int row = 0; row < 6; ++row) list->topLevelItem(row)->setCheckState(0, Qt::Unchecked);
  ASSERT_EQ(list->topLevelItemCount(), 6);  // showing again does not double the rows
  dialog.OnOK();
  EXPECT_EQ(dialog.m_condition.m_options, 0);
}

// Three rounds through the filter button: new values accepted, both values emptied, and a
// cancelled change.
TEST_F(ConditionDialogsTest, TheBookFilterSetsTitleAndCreatorClearsTheAbstractAndKeepsTheTypedKeyword) {
  ScriptedFulltextDlg dialog(Texts());
  dialog.m_condition.m_title = u"旧题";
  dialog.m_condition.m_abstract = u"简介";
  dialog.OnInitDialog();
  QPlainTextEdit* filter = Control<QPlainTextEdit>(dialog, CFulltextConditionDlg::kFilterEdit);
  EXPECT_EQ(filter->toPlainText(), ShownLines(dialog.m_condition.GetFilterText(Texts())));
  // Typed but not yet taken into the condition by OK; taking the filter must refresh the filter
  // text without resetting this edit.
  Type(dialog, CFulltextConditionDlg::kKeywordEdit, u"学而");

  // Runs inside the click below, through RunDialog. The first check shows that the filter opens
  // with the condition's present title.
  dialog.answer = [](QDialog& inner) {
    EXPECT_EQ(Control<QLineEdit>(inner, CBookFilterDialog::kTitleEdit)->text(), QString::fromUtf16(u"旧题"));
    Type(inner, CBookFilterDialog::kTitleEdit, u"论语");
    Type(inner, CBookFilterDialog::kCreatorEdit, u"孔子");
    inner.accept();
    return inner.result();
  };
  Control<QPushButton>(dialog, CFulltextConditionDlg::kFilterButton)->click();
  EXPECT_EQ(dialog.m_condition.m_title, CString(u"论语"));
  EXPECT_EQ(dialog.m_condition.m_creator, CString(u"孔子"));
  // The abstract set at the start is gone although the filter never showed it, because the
  // filter's own empty abstract is taken over with the rest.
  EXPECT_EQ(dialog.m_condition.m_abstract, CString());
  EXPECT_EQ(filter->toPlainText(), ShownLines(dialog.m_condition.GetFilterText(Texts())));
  EXPECT_EQ(dialog.m_filterText, dialog.m_condition.GetFilterText(Texts()));
  EXPECT_EQ(Control<QLineEdit>(dialog, CFulltextConditionDlg::kKeywordEdit)->text(), QString::fromUtf16(u"学而"));

  dialog.answer = [](QDialog& inner) {
    Type(inner, CBookFilterDialog::kTitleEdit, u"");
    Type(inner, CBookFilterDialog::kCreatorEdit, u"");
    inner.accept();
    return inner.result();
  };
  Control<QPushButton>(dialog, CFulltextConditionDlg::kFilterButton)->click();
  // With title, creator and abstract all empty there is nothing left to describe, so the edit is
  // emptied too.
  EXPECT_TRUE(filter->toPlainText().isEmpty());

  // The previous round emptied the title, so a new one is set directly to give the cancelled
  // dialog something it could damage.
  dialog.m_condition.m_title = u"留";
  dialog.answer = [](QDialog& inner) {
    Type(inner, CBookFilterDialog::kTitleEdit, u"不取");
    inner.reject();
    return inner.result();
  };
  Control<QPushButton>(dialog, CFulltextConditionDlg::kFilterButton)->click();
  EXPECT_EQ(dialog.m_condition.m_title, CString(u"留"));
}

// Relations 0, 1 and 2 join the keywords with "+", "|" and "-"; 3 and 4 use "%" and "*" followed
// by the distance, which must lie from 1 to 50.
TEST_F(ConditionDialogsTest, TheCombinedKeywordsJoinByRelationWithTheDistanceOnlyForThreeAndFour) {
  struct Case {
    int relation;
    CString one;
    CString two;
    CString distance;
    const char16_t* expression;  // null: refused
    const char16_t* message;     // the dialog text of the refusal, or null for an interface text
    int uiMessage;
  };
  // A distance of 0 or 51 passes with relations 1 and 2, which do not use it, but "x" is refused
  // even with relation 0, since the field must hold an integer in any case. A second keyword that
  // begins with a digit is refused just for 3 and 4: 7 followed by "3乙" would read as distance 73.
  const Case cases[] = {
      {0, u" 学 ", u"习", u"5", u"学+习", nullptr, 0},
      {1, u"学", u"习", u"0", u"学|习", nullptr, 0},
      {2, u"学", u"习", u"51", u"学-习", nullptr, 0},
      {3, u"甲", u"乙", u"7", u"甲%7乙", nullptr, 0},
      {4, u"甲", u"乙", u"50", u"甲*50乙", nullptr, 0},
      {4, u"甲", u"乙", u"1", u"甲*1乙", nullptr, 0},
      {3, u"甲", u"乙", u"0", nullptr, u"distance_range", 0},
      {4, u"甲", u"乙", u"51", nullptr, u"distance_range", 0},
      {3, u"甲", u"3乙", u"7", nullptr, u"digit_after_distance", 0},
      {4, u"甲", u"9", u"7", nullptr, u"digit_after_distance", 0},
      {0, u"甲", u"3乙", u"7", u"甲+3乙", nullptr, 0},
      {0, u"甲", u"乙", u"x", nullptr, u"integer", 0},
      {0, u"  ", u"乙", u"5", nullptr, nullptr, kKeywordMissingMessage},
      {0, u"甲", u"", u"5", nullptr, nullptr, kKeywordMissingMessage},
      {1, u"甲", Repeat(u"乙", 31), u"5", nullptr, nullptr, kKeywordTooLongMessage},
  };
  CDialogTexts advanceTexts;
  // The refusals of this dialog come from its own section of the dialog texts, so that section is
  // loaded separately to compare with.
  ASSERT_EQ(advanceTexts.Load(ResourceFilePath(kDialogsFileName), u"CKeywordAdvanceDialog", 936), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relation);
    SCOPED_TRACE(ToQString(c.one + u"|" + c.two + u"|" + c.distance).toStdString());
    m_messages.clear();
    CKeywordAdvanceDialog dialog(Texts());
    dialog.OnInitDialog();
    Type(dialog, CKeywordAdvanceDialog::kKeyword1Edit, c.one);
    Type(dialog, CKeywordAdvanceDialog::kKeyword2Edit, c.two);
    Control<QComboBox>(dialog, CKeywordAdvanceDialog::kRelationCombo)->setCurrentIndex(c.relation);
    // The distance edit follows the relation chosen and is usable for the last two entries alone.
    // Setting its text from code works even while it is disabled, so each case can fill it.
    EXPECT_EQ(Control<QLineEdit>(dialog, CKeywordAdvanceDialog::kDistanceEdit)->isEnabled(), c.relation > 2);
    Type(dialog, CKeywordAdvanceDialog::kDistanceEdit, c.distance);
    dialog.OnOK();
    if (c.expression) {
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_TRUE(m_messages.empty());
      EXPECT_EQ(dialog.BuildExpression(), CString(c.expression));
    } else {
      EXPECT_EQ(dialog.result(), QDialog::Rejected);
      ASSERT_EQ(m_messages.size(), 1u);
      EXPECT_FALSE(m_messages[0].IsEmpty());
      // A case names either a dialog text by its key or an interface text by its id; the null key
      // selects the id.
      EXPECT_EQ(m_messages[0], c.message ? advanceTexts.Get(c.message) : UiText(c.uiMessage));
      if (c.message && std::u16string_view(c.message) == u"integer") {
        EXPECT_EQ(dialog.m_distance, 5);  // the old value stays
      }
    }
  }
  CKeywordAdvanceDialog dialog(Texts());
  dialog.m_keyword1 = u"甲";
  dialog.m_keyword2 = u"乙";
  // One past the last relation of the list, set directly because the combo box cannot produce it;
  // the expression is then empty.
  dialog.m_relation = 5;
  EXPECT_EQ(dialog.BuildExpression(), CString());
}

// Each half has 15 characters and is accepted by the inner dialog, but with the joining "+" the
// whole comes to 15 + 1 + 15 = 31. The outer dialog puts it into the edit unchecked and refuses it
// on OK.
TEST_F(ConditionDialogsTest, ALongJoinedKeywordIsRefusedByTheFulltextDialog) {
  ScriptedFulltextDlg dialog(Texts());
  dialog.OnInitDialog();
  dialog.answer = [](QDialog& inner) {
    Type(inner, CKeywordAdvanceDialog::kKeyword1Edit, Repeat(u"甲", 15));
    Type(inner, CKeywordAdvanceDialog::kKeyword2Edit, Repeat(u"乙", 15));
    inner.accept();
    return inner.result();
  };
  Control<QPushButton>(dialog, CFulltextConditionDlg::kAdvancedButton)->click();
  EXPECT_EQ(FromQString(Control<QLineEdit>(dialog, CFulltextConditionDlg::kKeywordEdit)->text()),
            Repeat(u"甲", 15) + u"+" + Repeat(u"乙", 15));
  dialog.OnOK();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(m_messages, std::vector<CString>{UiText(kKeywordTooLongMessage)});
}

TEST_F(ConditionDialogsTest, TheTextsComePerCodePage) {
  struct Case {
    int codePage;
    const char16_t* catalogue;
    const char16_t* fulltext;
    const char16_t* relation3;
    const char16_t* filter;
  };
  // Code page 0 is expected to give the same traditional Chinese texts as 950.
  const Case cases[] = {
      {936, u"书目检索", u"检索选项", u"两个关键词恰好相距若干字数", u"范围选择"},
      {950, u"書目檢索", u"檢索選項", u"兩個關鍵詞恰好相距若干個字數", u"範圍選擇"},
      {0, u"書目檢索", u"檢索選項", u"兩個關鍵詞恰好相距若干個字數", u"範圍選擇"},
      {932, u"書誌検索", u"検索オプション", u"ちょうど下記の二つのキーワード字数距離", u"範囲の選択"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    CUiTexts texts = Texts();
    // Set on a local copy, and before the dialogs are built, because titles and headings are read
    // below straight after construction.
    texts.SetCodePage(c.codePage);
    CSearchConditionDlg catalogue(texts);
    EXPECT_EQ(catalogue.windowTitle(), QString::fromUtf16(c.catalogue));
    EXPECT_FALSE(Control<QCheckBox>(catalogue, CSearchConditionDlg::kVariantCheck)->text().isEmpty());
    CFulltextConditionDlg fulltext(texts);
    EXPECT_EQ(Control<QTreeWidget>(fulltext, CFulltextConditionDlg::kOptionList)->headerItem()->text(0),
              QString::fromUtf16(c.fulltext));
    for (QGroupBox* group : fulltext.findChildren<QGroupBox*>()) EXPECT_FALSE(group->title().isEmpty());
    CKeywordAdvanceDialog advance(texts);
    // The relation list is read after this call, whereas the other dialogs' texts are checked
    // without initialising them.
    advance.OnInitDialog();
    QComboBox* relations = Control<QComboBox>(advance, CKeywordAdvanceDialog::kRelationCombo);
    ASSERT_EQ(relations->count(), 5);
    EXPECT_EQ(relations->itemText(3), QString::fromUtf16(c.relation3));
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(relations->itemText(i).isEmpty());
    CBookFilterDialog filter(c.codePage);
    EXPECT_EQ(filter.windowTitle(), QString::fromUtf16(c.filter));
  }
}

// One condition goes through a cancelled catalogue search, an accepted one and a full-text search
// in turn, so each step also checks what the previous one left behind.
TEST_F(ConditionDialogsTest, TheSearchCommandsCopyTheConditionBackOnlyOnOk) {
  CSearchCondition current;
  current.m_title = u"论语";
  current.m_keyword = u"学而";
  current.m_version = u"V1";
  current.m_variantMask = 3;
  const CString before = current.ToXml();

  // Builds a runner that types the title and then accepts or rejects. It expects to find 论语 each
  // time it runs, so the second run would fail if the cancelled one had let 孟子 through.
  const auto answer = [](bool ok, const CString& title) {
    return [ok, title](QDialog& dialog) {
      static_cast<CSmallDialog&>(dialog).OnInitDialog();
      EXPECT_EQ(Control<QLineEdit>(dialog, CSearchConditionDlg::kTitleEdit)->text(), QString::fromUtf16(u"论语"));
      Type(dialog, CSearchConditionDlg::kTitleEdit, title);
      if (ok) {
        dialog.accept();
      } else {
        dialog.reject();
      }
      return dialog.result();
    };
  };
  EXPECT_FALSE(EditBibliographicCondition(Texts(), nullptr, &current, answer(false, u"孟子")));
  // Comparing the XML form covers the fields it stores at once, not just the title that was typed.
  EXPECT_EQ(current.ToXml(), before);
  EXPECT_TRUE(EditBibliographicCondition(Texts(), nullptr, &current, answer(true, u"孟子")));
  EXPECT_EQ(current.m_title, CString(u"孟子"));
  EXPECT_EQ(current.m_keyword, CString());  // the catalogue search starts without a keyword
  // The version and the variant mask are not edited here and must come back with the copied
  // condition.
  EXPECT_EQ(current.m_version, CString(u"V1"));
  EXPECT_EQ(current.m_variantMask, 3);

  current.m_keyword = u"仁";
  EXPECT_TRUE(EditFulltextCondition(Texts(), nullptr, &current, [](QDialog& dialog) {
    static_cast<CSmallDialog&>(dialog).OnInitDialog();
    EXPECT_EQ(Control<QLineEdit>(dialog, CFulltextConditionDlg::kKeywordEdit)->text(), QString::fromUtf16(u"仁"));
    Type(dialog, CFulltextConditionDlg::kKeywordEdit, u"义");
    dialog.accept();
    return dialog.result();
  }));
  EXPECT_EQ(current.m_keyword, CString(u"义"));
  // The title accepted in the catalogue search stays as a limit on the full-text search.
  EXPECT_EQ(current.m_title, CString(u"孟子"));
}

}  // namespace
