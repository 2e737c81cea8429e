// The network start as a new user meets it, offscreen: the reader's own shell and application
// object started in network mode with the repository as the program folder. Without a usable
// keys file it says, in the interface language, what is wrong with which file and how to get
// it, and stops; with one it shows the log-in dialog at the size of its shipped picture, every
// box labelled and inside the drawn frame.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gui/gui_application.h"
#include "tests/end_to_end/drawn_frame.h"
#include "tests/end_to_end/modal_check.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/test_paths.h"
#include "ui/app/reader_app.h"
#include "ui/dialogs/login_dialog.h"
#include "ui/dialogs/picture_window.h"
#include "ui/dialogs/program_pictures.h"
#include "ui/frame/reader_shell.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/qt_text.h"

namespace {

namespace fs = std::filesystem;
using orvi::test::ScopedVariable;

constexpr char kGoodKeys[] =
    "framing_key   = 000102030405060708090a0b0c0d0e0f\n"
    "cgi_reply_key = f0e1d2c3b4a5968778695a4b3c2d1e0f\n"
    "session_key   = 11111111222222223333333344444444\n"
    "pad_text      = \"abcdefgh\"\n";

class NetworkStartTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }

  std::string Profile() const { return m_root.Join("home/Dorat_OrviReader"); }
  std::string KeysPath() const { return Profile() + "/cipher_settings.txt"; }

  void WriteKeys(const std::string& text, mode_t mode) const {
    fs::create_directories(Profile());
    std::ofstream(KeysPath(), std::ios::binary) << text;
    ASSERT_EQ(chmod(KeysPath().c_str(), mode), 0);
  }

  // Starts the reader in network mode; true when start-up went on to the main window.
  bool Start(const char* locale) {
    ScopedVariable language("LC_ALL", locale);
    CReaderShell shell;
    COrviReaderApp app(StartMode::kNetwork, &shell);
    return app.InitInstance();
  }

  orvi::test::TempFolder m_root;
  ScopedVariable m_home{"USERPROFILE", m_root.Join("home").c_str()};
  std::vector<CString> m_messages;
  ScopedMessagePresenter m_boxes{[this](const CString& text, UINT) {
    m_messages.push_back(text);
    return IDOK;
  }};
};

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(NetworkStartTest, AnUnusableKeysFileIsNamedWithItsFolderAndPurposeInTheInterfaceLanguage) {
  enum class Keys { kNone, kOpenToOthers, kMalformed, kFolder };
  struct Case {
    Keys keys;
    const char* locale;
    const char16_t* lead;     // what is wrong
    const char16_t* purpose;  // a word of what the file is for
    const char16_t* detail;   // the place of a malformed line, or null
  };
  const Case cases[] = {
      {Keys::kNone, "zh_CN.UTF-8", u"网络模式所需的密钥文件不存在：", u"图书馆服务器", nullptr},
      {Keys::kOpenToOthers, "zh_TW.UTF-8", u"金鑰檔案允許其他使用者讀寫，請改為只有本人可讀寫（chmod 600）：",
       u"圖書館伺服器", nullptr},
      {Keys::kMalformed, "ja_JP.UTF-8", u"鍵ファイルの内容が正しくありません：", u"図書館サーバー", u"line 2"},
      {Keys::kFolder, "zh_CN.UTF-8", u"网络模式所需的密钥文件无法读取：", u"图书馆服务器", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    fs::remove_all(Profile());
    if (c.keys == Keys::kOpenToOthers) WriteKeys(kGoodKeys, 0644);
    if (c.keys == Keys::kMalformed) WriteKeys("# keys\nframing_key 0001\n", 0600);
    if (c.keys == Keys::kFolder) fs::create_directories(KeysPath());
    const std::string before = c.keys == Keys::kFolder ? std::string() : FileBytes(KeysPath());
    m_messages.clear();

    EXPECT_FALSE(Start(c.locale));
    ASSERT_EQ(m_messages.size(), 1u);
    const CString& message = m_messages[0];
    const CString path = CString::FromUtf8(Profile() + "/cipher_settings.txt");
    EXPECT_EQ(message.Left(CString(c.lead).GetLength() + 1 + path.GetLength()), CString(c.lead) + u"\n" + path)
        << message.ToUtf8();
    EXPECT_GE(message.Find(c.purpose), 0) << message.ToUtf8();
    EXPECT_GE(message.Find(u"docs/formats/cipher_settings.md"), 0) << message.ToUtf8();
    EXPECT_EQ(message.Find(u"missing"), -1) << message.ToUtf8();
    if (c.detail) {
      EXPECT_GE(message.Find(c.detail), 0) << message.ToUtf8();
    }
    EXPECT_EQ(c.keys == Keys::kFolder ? std::string() : FileBytes(KeysPath()), before);  // left as it was
  }
}

// The log-in dialog at the size of its picture, nothing past its drawn frame, every box and
// the build text inside it, each box with its label's whole text on its line.
void ExpectLaidOut(CLoginDialog& dialog, const QImage& picture, const char16_t* const (&labelTexts)[3]) {
  EXPECT_EQ(dialog.size(), picture.size());
  const orvi::test::CDrawnFrame frame = orvi::test::ExpectNothingPastDrawnFrame(dialog.grab().toImage(), picture);
  for (const QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    EXPECT_TRUE(frame.inside.contains(child->geometry()))
        << child->metaObject()->className() << " at " << child->x() << "," << child->y() << " " << child->width() << "x"
        << child->height();
  }
  const QWidget* boxes[] = {dialog.ServerCombo(), dialog.UserEdit(), dialog.PasswordEdit()};
  const QLabel* labels[] = {dialog.ServerLabel(), dialog.UserLabel(), dialog.PasswordLabel()};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(labels[i], nullptr);
    EXPECT_TRUE(labels[i]->isVisible());
    EXPECT_EQ(labels[i]->text(), ToQString(labelTexts[i]));
    EXPECT_EQ(labels[i]->buddy(), boxes[i]);
    EXPECT_LE(labels[i]->fontMetrics().horizontalAdvance(labels[i]->text()), labels[i]->contentsRect().width());
    EXPECT_LT(labels[i]->geometry().right(), boxes[i]->x());
    EXPECT_NEAR(labels[i]->geometry().center().y(), boxes[i]->geometry().center().y(), 1);
  }
}

// The picture's OK and Cancel carry their texts, and the build text is in the interface language.
void ExpectButtonsNamed(CLoginDialog& dialog, const char16_t* ok, const char16_t* cancel, const char16_t* build) {
  for (const auto& [button, text] : {std::pair{dialog.OkButton(), ok}, std::pair{dialog.CancelButton(), cancel}}) {
    EXPECT_EQ(button->toolTip(), ToQString(text));
    EXPECT_EQ(button->accessibleName(), ToQString(text));
  }
  EXPECT_EQ(dialog.BuildText(), CString(build) + kReaderVersion);
}

TEST_F(NetworkStartTest, TheLoginDialogSpeaksTheInterfaceLanguageAndKeepsItsBoxesInsideItsFrame) {
  struct Case {
    const char* locale;
    const char16_t* labels[3];  // server, user, password
    const char16_t* ok;
    const char16_t* cancel;
    const char16_t* build;
    const char16_t* noServer;
  };
  const Case cases[] = {
      {"zh_CN.UTF-8",
       {u"服务器：", u"用户名：", u"密码："},
       u"确定",
       u"取消",
       u"版本号：",
       u"服务器是否地址输错或由于网络故障无法连接服务器"},
      {"zh_TW.UTF-8",
       {u"伺服器：", u"使用者名稱：", u"密碼："},
       u"確定",
       u"取消",
       u"版本號：",
       u"伺服器位址是否輸錯，或由於網路故障無法連線到伺服器"},
      {"ja_JP.UTF-8",
       {u"サーバー：", u"ユーザー名：", u"パスワード："},
       u"OK",
       u"キャンセル",
       u"ビルド番号：",
       u"サーバーのアドレスが間違っているか、ネットワークの障害のためサーバーに接続できません"},
  };
  WriteKeys(kGoodKeys, 0600);
  const QImage picture = LoadProgramPicture(CString::FromUtf8(orvi::test::SourceDir() + "/"), kLoginPicture);
  ASSERT_FALSE(picture.isNull());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    m_messages.clear();
    EXPECT_TRUE(orvi::test::CheckModalDialog<CLoginDialog>([&] { EXPECT_FALSE(Start(c.locale)); },  // cancelled
                                                           [&](CLoginDialog& dialog) {
                                                             ExpectLaidOut(dialog, picture, c.labels);
                                                             ExpectButtonsNamed(dialog, c.ok, c.cancel, c.build);
                                                             dialog.ServerCombo()->setEditText(u"127.0.0.1:1"_qs);
                                                             EXPECT_FALSE(dialog.TryLogin());
                                                           }));
    // A log-in to an address where no server listens.
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], c.noServer);
  }
}

}  // namespace
