/*
 * Drives the small dialogs through their Qt controls and checks what the user would see, what ends
 * up in the dialogs' fields and which messages appear. Controls are looked up by numeric id
 * through the object name, and message texts are compared through the fixture's m_messages, which
 * tests clear when they need a fresh count. Most fixture tests fill public fields, show the
 * dialog, act on its controls and then read the fields back. The last two tests work without a
 * dialog, reading the XML file of dialog texts directly and through CDialogTexts.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <map>
#include <memory>
#include <set>

#include "common/status_codes.h"
#include "common/xml_access.h"
#include "ui/dialogs/add_note_dialog.h"
#include "ui/dialogs/dialog_test_fixture.h"
#include "ui/dialogs/dictionary_dialog.h"
#include "ui/dialogs/emendation_dialog.h"
#include "ui/dialogs/log_dialog.h"
#include "ui/dialogs/page_dialog.h"
#include "ui/dialogs/zipin_dialog.h"
#include "ui/platform/resource_file.h"

namespace {

using TextList = std::vector<CString>;

// Finds a control by its id written in decimal as the object name, so id 1042 looks for a child
// named "1042". The result is null when no child of that Widget type has the name, and the callers
// mostly use it unchecked: a dialog that stops naming its controls crashes these tests instead of
// failing an expectation.
template <typename Widget>
Widget* Control(QWidget& dialog, int id) {
  return dialog.findChild<Widget*>(QString::number(id));
}

// Every text the dialog shows: its caption, labels, group titles and buttons, in widget order.
TextList ShownTexts(QWidget& dialog) {
  // The caption always comes first, even when empty, so the lists compared below start with it.
  // Edits and check boxes are not collected.
  TextList texts{FromQString(dialog.windowTitle())};
  for (QObject* child : dialog.findChildren<QObject*>()) {
    if (auto* label = qobject_cast<QLabel*>(child)) texts.push_back(FromQString(label->text()));
    if (auto* group = qobject_cast<QGroupBox*>(child)) texts.push_back(FromQString(group->title()));
    if (auto* button = qobject_cast<QPushButton*>(child)) texts.push_back(FromQString(button->text()));
  }
  return texts;
}

// The order matters: the caption list in EveryDialogHasItsTextsInEachCodePage is compared position
// by position with this one. A dialog added here needs its caption at the same place there.
std::vector<std::unique_ptr<CSmallDialog>> AllDialogs(int codePage) {
  std::vector<std::unique_ptr<CSmallDialog>> dialogs;
  dialogs.push_back(std::make_unique<CAddNoteDialog>(codePage));
  dialogs.push_back(std::make_unique<CEmendationDialog>(codePage));
  dialogs.push_back(std::make_unique<CDictionaryDialog>(codePage));
  dialogs.push_back(std::make_unique<CPageDialog>(codePage));
  dialogs.push_back(std::make_unique<CLogDialog>(codePage));
  dialogs.push_back(std::make_unique<CZipinDialog>(codePage));
  return dialogs;
}

using SmallDialogsTest = DialogTest;

TEST_F(SmallDialogsTest, ThePageDialogAcceptsOnlyACanonicalPageWithinTheCount) {
  struct Case {
    const char16_t* page;
    const char16_t* count;
    bool accepted;
  };
  // The count is inclusive, so 12 of 12 passes while 0 and 13 fail. The number must be written in
  // its plain ASCII form: "007", "5 " and "+5" are refused although they could be read as numbers
  // in range. With an empty or zero count even page 1 is refused.
  const Case cases[] = {
      {u"1", u"12", true},    {u"12", u"12", true},  {u"0", u"12", false},  {u"13", u"12", false},
      {u"007", u"12", false}, {u"5 ", u"12", false}, {u"+5", u"12", false}, {u"-1", u"12", false},
      {u"", u"12", false},    {u"1", u"", false},    {u"1", u"0", false},   {u"一", u"12", false},
  };
  for (const Case& c : cases) {
    // The message list outlives one pass of the loop, so without this a refusal would still be
    // counted against the next case.
    m_messages.clear();
    CPageDialog dialog(936);
    // Set before show(), since the count edit is expected to hold it as soon as the dialog is
    // visible.
    dialog.m_pageCountText = c.count;
    dialog.show();
    EXPECT_EQ(Control<QLineEdit>(dialog, CPageDialog::kPageCountEdit)->text(), ToQString(c.count));
    EXPECT_TRUE(Control<QLineEdit>(dialog, CPageDialog::kPageCountEdit)->isReadOnly());
    Control<QLineEdit>(dialog, CPageDialog::kPageEdit)->setText(ToQString(c.page));
    Control<QPushButton>(dialog, IDOK)->click();
    const CString label = CString(c.page) + u" of " + c.count;
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << label.ToUtf8();
    EXPECT_EQ(dialog.isVisible(), !c.accepted) << label.ToUtf8();
    EXPECT_EQ(m_messages, c.accepted ? TextList{} : TextList{u"页码范围不正确！"}) << label.ToUtf8();
    // The typed text reaches the field even when it is refused, so m_pageText alone does not tell
    // whether the page was valid.
    EXPECT_EQ(dialog.m_pageText, c.page);
  }
}

TEST_F(SmallDialogsTest, TheLogDialogAddsItsColumnsOnceAndARowPerItem) {
  CLogDialog dialog(936);
  dialog.show();
  QTableWidget* list = Control<QTableWidget>(dialog, CLogDialog::kList);
  ASSERT_EQ(list, dialog.m_list);
  // Stops the test here because the loop below dereferences the heading items, which are null for
  // columns that do not exist.
  ASSERT_EQ(list->columnCount(), 4);
  TextList headings;
  for (int column = 0; column < 4; ++column) {
    headings.push_back(FromQString(list->horizontalHeaderItem(column)->text()));
  }
  EXPECT_EQ(headings, (TextList{u"更新类型", u"更新时间", u"书名", u"分类"}));
  EXPECT_GT(list->columnWidth(0), 50);
  // The second column is twice as wide as the first and the last two are equal; the small
  // tolerances absorb rounding to whole pixels.
  EXPECT_NEAR(list->columnWidth(1), 2 * list->columnWidth(0), 2);
  EXPECT_NEAR(list->columnWidth(2), list->columnWidth(3), 1);
  EXPECT_EQ(list->rowCount(), 0);

  // Empty text, text that is not XML and XML cut off in the middle of a tag must leave the four
  // columns in place and simply give no rows.
  for (const char16_t* text : {u"", u"not xml", u"<log><item event='a'"}) {
    dialog.m_logXml = text;
    dialog.OnInitDialog();
    EXPECT_EQ(list->columnCount(), 4);
    EXPECT_EQ(list->rowCount(), 0) << CString(text).ToUtf8();
  }

  // The second item sits inside a group and lacks time and subject. It must still get a row, after
  // the first, with empty cells for the missing attributes, so items are taken at any depth.
  dialog.m_logXml =
      u"<log><item event='新增' time='2026-12-19 03:00:00' title='論語' subject='經部'/>"
      u"<group><item event='刪除' title='詩經'/></group></log>";
  dialog.OnInitDialog();
  dialog.OnInitDialog();  // shown again: the same columns and rows
  ASSERT_EQ(list->columnCount(), 4);
  // Two calls with two items must give two rows, not four: filling the list replaces the earlier
  // rows. The assertion also guards the item() calls below, which return null outside the table.
  ASSERT_EQ(list->rowCount(), 2);
  TextList cells;
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 4; ++column) cells.push_back(FromQString(list->item(row, column)->text()));
  }
  EXPECT_EQ(cells, (TextList{u"新增", u"2026-12-19 03:00:00", u"論語", u"經部", u"刪除", u"", u"詩經", u""}));
}

TEST_F(SmallDialogsTest, EveryDialogHasItsTextsInEachCodePage) {
  for (const int codePage : {936, 950, 932}) {
    for (const auto& dialog : AllDialogs(codePage)) {
      for (const CString& text : ShownTexts(*dialog)) {
        EXPECT_FALSE(text.IsEmpty()) << codePage << " " << dialog->metaObject()->className();
      }
    }
    // Cleared for each code page so that exactly one message, the refusal of the empty page
    // number, is expected from the OnOK call below.
    m_messages.clear();
    CPageDialog page(codePage);
    page.OnOK();
    // An assertion, not an expectation, because the next line indexes the first message.
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_FALSE(m_messages[0].IsEmpty()) << codePage;
  }
  // Collects the window titles in the order of AllDialogs, so two code pages can be compared as
  // whole lists.
  const auto captions = [](int codePage) {
    TextList texts;
    for (const auto& dialog : AllDialogs(codePage)) texts.push_back(FromQString(dialog->windowTitle()));
    return texts;
  };
  EXPECT_EQ(captions(936), (TextList{u"添加书签", u"校勘", u"词典", u"页码跳转", u"书库更新记录", u"字频统计"}));
  // A code page without texts of its own, here 1252, shows the same captions as 950.
  EXPECT_EQ(captions(1252), captions(950));

  CEmendationDialog simplified(936);
  // The full list fixes the order too: caption first, then labels and buttons in the order
  // findChildren meets them. The two edits add nothing to it.
  EXPECT_EQ(ShownTexts(simplified), (TextList{u"校勘", u"原文：", u"校勘文：", u"提交到服务器", u"取消"}));
  CEmendationDialog japanese(932);
  EXPECT_EQ(ShownTexts(japanese), (TextList{u"校勘", u"原文：", u"訂正文：", u"確定", u"キャンセル"}));
  CDictionaryDialog dictionary(936);
  EXPECT_EQ(ShownTexts(dictionary), (TextList{u"词典", u"词条：", u"释义", u"暂无词典数据", u"确定", u"取消"}));
}

TEST_F(SmallDialogsTest, TheWordFrequencyDialogNeedsAnOutputFile) {
  CZipinDialog dialog(936);
  std::vector<CString> proposed;
  CString chosen;
  // The chooser captures both locals by reference, so assigning chosen later changes its next
  // answer. While chosen is empty it answers as a cancelled save dialog does.
  dialog.SetSaveFileChooser([&](const CString& at) {
    proposed.push_back(at);
    return chosen;
  });
  dialog.show();
  auto* limit = Control<QCheckBox>(dialog, CZipinDialog::kLimitToClassBox);
  auto* path = Control<QLineEdit>(dialog, CZipinDialog::kOutputPathEdit);
  EXPECT_EQ(limit->text(), QStringLiteral("仅统计选中分类中的电子书"));
  EXPECT_TRUE(limit->isChecked());
  EXPECT_TRUE(path->text().isEmpty());

  // The path is still empty, so OK must show its message and leave the dialog open.
  Control<QPushButton>(dialog, IDOK)->click();
  EXPECT_EQ(m_messages, TextList{u"请选择文件保存字频信息"});
  EXPECT_TRUE(dialog.isVisible());

  // A cancelled browse keeps the path; a chosen file replaces it and is proposed next time.
  Control<QPushButton>(dialog, CZipinDialog::kBrowseButton)->click();
  EXPECT_TRUE(path->text().isEmpty());
  EXPECT_TRUE(proposed.back().EndsWith(u"/result.txt")) << proposed.back().ToUtf8();
  chosen = u"/tmp/字频.txt";
  Control<QPushButton>(dialog, CZipinDialog::kBrowseButton)->click();
  EXPECT_EQ(path->text(), QStringLiteral("/tmp/字频.txt"));
  // The third browse finds the path from the second one in the edit and must propose that instead
  // of result.txt in the home folder.
  Control<QPushButton>(dialog, CZipinDialog::kBrowseButton)->click();
  EXPECT_EQ(proposed.back(), u"/tmp/字频.txt");

  limit->setChecked(false);
  Control<QPushButton>(dialog, IDOK)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.m_outputPath, u"/tmp/字频.txt");
  EXPECT_EQ(dialog.m_limitToClass, 0);
  // The list was never cleared, so the one message is the refusal from the first OK; the accepted
  // OK added none.
  EXPECT_EQ(m_messages.size(), 1u);
}

TEST_F(SmallDialogsTest, TheNoteEmendationAndDictionaryDialogsExchangeTheirFields) {
  CAddNoteDialog note(936);
  note.m_note = u"學而";
  note.show();
  auto* noteEdit = Control<QPlainTextEdit>(note, CAddNoteDialog::kNoteEdit);
  EXPECT_EQ(noteEdit->toPlainText(), QStringLiteral("學而"));
  noteEdit->setPlainText(QStringLiteral("學而"));
  // setPlainText leaves the cursor at the start, where the new line would go in front of the text.
  noteEdit->moveCursor(QTextCursor::End);
  noteEdit->setFocus();
  QTest::keyClick(noteEdit, Qt::Key_Return);  // a new line, not OK
  noteEdit->insertPlainText(QStringLiteral("時習之"));
  EXPECT_TRUE(note.isVisible());
  Control<QPushButton>(note, IDOK)->click();
  EXPECT_EQ(note.result(), QDialog::Accepted);
  EXPECT_EQ(note.m_note, u"學而\n時習之");

  CEmendationDialog emendation(936);
  emendation.m_source = u"説";
  emendation.show();
  auto* correction = Control<QLineEdit>(emendation, CEmendationDialog::kCorrectionEdit);
  EXPECT_EQ(Control<QLineEdit>(emendation, CEmendationDialog::kSourceEdit)->text(), QStringLiteral("説"));
  // The source is already filled in, so the focus must start on the edit the user has to type in.
  EXPECT_EQ(emendation.focusWidget(), correction);
  correction->setText(QStringLiteral("悦"));
  Control<QPushButton>(emendation, IDCANCEL)->click();
  EXPECT_EQ(emendation.result(), QDialog::Rejected);
  emendation.show();
  correction->setText(QStringLiteral("悦"));
  // Calls the handler without a button click: it has to copy the edit into m_correction by itself.
  emendation.OnOK();
  EXPECT_EQ(emendation.m_correction, u"悦");

  CDictionaryDialog dictionary(936);
  dictionary.m_word = u"君子";
  dictionary.show();
  EXPECT_EQ(Control<QLineEdit>(dictionary, CDictionaryDialog::kWordEdit)->text(), QStringLiteral("君子"));
}

TEST(DialogTexts, EveryDialogHasTheSameTextsInTheThreeCodePagesNoneEmpty) {
  const CXmlDocumentPtr file = LoadXmlFile(ResourceFilePath(kDialogsFileName));
  ASSERT_TRUE(file);
  const std::vector<CXmlNode> dialogs = file->SelectNodes(u"/dialogs/dialog");
  // Without this an empty file would pass, as the loop below would check nothing.
  ASSERT_FALSE(dialogs.empty());
  for (const CXmlNode& dialog : dialogs) {
    const CString name = dialog.GetAttribute(u"class");
    // Maps a code page to the text ids found under it. An entry is made only when a text is met,
    // so a code page whose texts element is empty stays out of the map and fails the count of
    // three.
    std::map<CString, std::set<CString>> ids;
    for (const CXmlNode& texts : dialog.SelectNodes(u"texts")) {
      for (const CXmlNode& text : texts.SelectNodes(u"text")) {
        EXPECT_FALSE(text.GetText().IsEmpty()) << name.ToUtf8() << " " << text.GetAttribute(u"id").ToUtf8();
        // insert().second is false when the id is already in the set, which catches an id given
        // twice for one code page.
        EXPECT_TRUE(ids[texts.GetAttribute(u"cp")].insert(text.GetAttribute(u"id")).second) << name.ToUtf8();
      }
    }
    ASSERT_EQ(ids.size(), 3u) << name.ToUtf8();
    // Both sets are compared with 936, which makes the three equal. An id present in 936 and
    // missing from 950, or the other way round, fails here.
    EXPECT_EQ(ids[u"950"], ids[u"936"]) << name.ToUtf8();
    EXPECT_EQ(ids[u"932"], ids[u"936"]) << name.ToUtf8();
  }
}

TEST(DialogTexts, AMissingFileOrDialogGivesItsStatusAndNoTexts) {
  CDialogTexts texts;
  // This first load succeeds on purpose, so that the checks after the failed one can show that its
  // texts are gone.
  EXPECT_EQ(texts.Load(ResourceFilePath(kDialogsFileName), u"CPageDialog", 950), status::kOk);
  EXPECT_EQ(texts.Get(u"caption"), u"頁碼跳轉");
  EXPECT_EQ(texts.Get(u"no such text"), u"");
  EXPECT_EQ(texts.Load(ResourceFilePath(kDialogsFileName), u"CNoDialog", 936), status::kSystemFileWrong);
  // The caption loaded above must not survive the failed Load, or a dialog could show another
  // dialog's texts.
  EXPECT_EQ(texts.Get(u"caption"), u"");
  EXPECT_EQ(texts.Load(ResourceFilePath(u"missing.xml"), u"CPageDialog", 936), status::kFileNotFound);
  // This test's own source serves as a file that exists but is not XML, which separates damaged
  // content from a missing file. It relies on the source folder lying beside the resource folder.
  EXPECT_EQ(texts.Load(ResourceFilePath(u"../ui/dialogs/small_dialogs_test.cpp"), u"CPageDialog", 936),
            status::kXmlDamaged);
}

}  // namespace
