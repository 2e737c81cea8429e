// Windows of the offline reader as a new user meets them, offscreen: the about box of the help
// menu within its drawn frame at its shipped size, and Qt's own dialogs in the interface
// language, following the language switch of the main frame.
#include <gtest/gtest.h>

#include <QAbstractFileIconProvider>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include "common/status_codes.h"
#include "service/library/local_library.h"
#include "tests/end_to_end/drawn_frame.h"
#include "tests/end_to_end/modal_check.h"
#include "tests/end_to_end/reader_offline_fixture.h"
#include "tests/support/test_paths.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/program_pictures.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/qt_text.h"
#include "ui/platform/shown_error_text.h"
#include "ui/search/search_condition.h"

namespace {

using ReaderWindowsTest = orvi::test::ReaderOfflineTest;

// The expected size comes from the picture file itself, loaded from the source tree, so a replaced
// picture moves the expectation with it. The null check comes first because an empty picture would
// give the later comparisons nothing to measure against.
TEST_F(ReaderWindowsTest, TheAboutBoxKeepsItsPictureInsideItsFrame) {
  CMainFrame* frame = StartReader();
  ASSERT_NE(frame, nullptr);
  const QImage picture = LoadProgramPicture(CString::FromUtf8(orvi::test::SourceDir() + "/"), kAboutPicture);
  ASSERT_FALSE(picture.isNull());
  const auto laidOut = [&](CAboutDlg& about) {
    EXPECT_EQ(about.size(), picture.size());
    orvi::test::ExpectNothingPastDrawnFrame(about.grab().toImage(), picture);
  };
  // The ASSERT_TRUE inside the lambda leaves only the lambda, not the test; the outer EXPECT_TRUE
  // judges the helper's own result.
  EXPECT_TRUE(
      orvi::test::CheckModalDialog<CAboutDlg>([&] { ASSERT_TRUE(frame->Router().Dispatch(ID_APP_ABOUT)); }, laidOut));
  EXPECT_TRUE(m_messages.empty());
}

// One reader runs through all the cases, so each switch starts from the language the case before
// it left.
TEST_F(ReaderWindowsTest, QtsOwnTextsFollowTheInterfaceLanguage) {
  struct Case {
    int command;  // the language switch; 0 for the language of the start
    const char16_t* cancel;
    const char16_t* printTitle;
  };
  // The case with command 0 must stay first, since it reads the texts before any switch. The last
  // row expects the same texts as the first, which proves the way back. Between the first two rows
  // only the print title differs: 打印 becomes 列印, while 取消 stays.
  const Case cases[] = {
      {0, u"取消", u"打印"},
      {ID_LANGUAGE_950, u"取消", u"列印"},
      {ID_LANGUAGE_932, u"キャンセル", u"印刷"},
      {ID_LANGUAGE_936, u"取消", u"打印"},
  };
  CMainFrame* frame = StartReader();
  ASSERT_NE(frame, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    if (c.command != 0) {
      ASSERT_TRUE(frame->Router().Dispatch(c.command));
    }
    // Both dialogs are built anew in each pass, after the switch, so this covers texts taken at
    // construction and not the retranslation of open windows.
    const QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), ToQString(c.cancel));
    // Declared before the dialog that points to it, so it is destroyed after it.
    QPrinter printer;
    const QPrintDialog print(&printer, frame);
    EXPECT_EQ(print.windowTitle(), ToQString(c.printTitle));
  }
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(ReaderWindowsTest, ShownTextsAreInTheInterfaceLanguage) {
  struct Case {
    int command;  // the language switch
    const char16_t* pageUpKey;
    const char16_t* folderType;
    const char16_t* noSocket;
    const char16_t* badParameter;
    const char16_t* newLibraryQuestion;
    const char16_t* catalogueHead;
    const char16_t* variantTable;
    const char16_t* variantOption;
  };
  const Case cases[] = {
      {ID_LANGUAGE_950, u"上翻頁鍵", u"資料夾", u"伺服器位址是否輸錯，或由於網路故障無法連線到伺服器",
       u"提供的參數不正確，無法完成操作", u"打不開資料庫，是否建立新的空資料庫?", u"書目檢索：", u"繁體異體",
       u"應用漢字關聯"},
      {ID_LANGUAGE_932, u"PageUp", u"フォルダー",
       u"サーバーのアドレスが間違っているか、ネットワークの障害のためサーバーに接続できません",
       u"指定されたパラメータが正しくないため、操作を完了できません",
       u"データベースを開けません。新しい空のデータベースを作成しますか?", u"書名検索：", u"繁体字の異体字",
       u"異体字関連付け"},
      {ID_LANGUAGE_936, u"上翻页键", u"文件夹", u"服务器是否地址输错或由于网络故障无法连接服务器",
       u"提供的参数不正确，无法完成操作", u"打不开数据库，是否建立新的空数据库?", u"书目检索：", u"繁体异体",
       u"应用汉字关联"},
  };
  CMainFrame* frame = StartReader();
  ASSERT_NE(frame, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // A failed switch ends the test, as the checks below would compare with another language's
    // row.
    ASSERT_TRUE(frame->Router().Dispatch(c.command));
    const CUiTexts& texts = m_app->GetUiTexts();
    // NativeText is needed here: the portable form of a key name is never translated.
    EXPECT_EQ(QKeySequence(Qt::Key_PageUp).toString(QKeySequence::NativeText), ToQString(c.pageUpKey));
    // The path must be an existing directory, or Qt would not name it a folder.
    EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(QString::fromStdString(m_root.Join("data")))),
              ToQString(c.folderType));
    EXPECT_EQ(GetShownErrorText(texts, status::kNoSocket), c.noSocket);
    EXPECT_EQ(GetShownErrorText(texts, status::kBadParameter), c.badParameter);
    EXPECT_EQ(texts.GetShownText(CLocalLibrary::kCreateQuestion), c.newLibraryQuestion);
    // The simplified Chinese text is itself the key: 书目检索： gives 書目檢索： after the 950 switch and
    // comes back unchanged after 936.
    EXPECT_EQ(texts.GetShownText(u"书目检索："), c.catalogueHead);
    EXPECT_EQ(texts.GetShownText(u"繁体异体"), c.variantTable);
    // This lookup takes the code page instead of the text table, so it also checks that the code
    // page followed the switch.
    EXPECT_EQ(CSearchCondition::GetOptionText(2, texts.GetCodePage()), c.variantOption);
  }
  EXPECT_TRUE(m_messages.empty());
}

}  // namespace
