/*
 * Tests the log-in dialog through its controls, with a scripted fake in place of a server
 * connection. The fixture writes the pictures; a test then writes a configuration if it needs one,
 * scripts the answers, builds the dialog and presses OK through Press or by mouse clicks. The
 * checks read the calls the fake recorded, the message boxes collected in m_messages, the dialog's
 * outcome and the configuration file afterwards.
 */
#include "ui/dialogs/login_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "common/error_text.h"
#include "common/file_util.h"
#include "common/xml_access.h"
#include "ui/dialogs/dialog_test_fixture.h"
#include "ui/platform/fake_data_source.h"

namespace {

class LoginDialogTest : public DialogTest {
 protected:
  // The picture is there before a test body runs, whereas config.xml does not exist until the test
  // writes it.
  LoginDialogTest() { WriteAllPictures(); }

  CString ConfigPath() const { return ProgramFolder() + u"config.xml"; }

  // The servers text goes in as raw XML inside the config element; an empty one gives a
  // configuration without servers. The expectations below rely on port 6000, user wang and session
  // 4.
  void WriteConfig(const char16_t* servers) const {
    ASSERT_EQ(WriteUnicodeTextFile(ConfigPath(), (CString(u"<config default_port=\"6000\" UserName=\"wang\" "
                                                          u"reader_session=\"4\">") +
                                                  servers + u"</config>")
                                                     .view()),
              1);
  }

  std::unique_ptr<CLoginDialog> Dialog() const {
    auto dialog =
        std::make_unique<CLoginDialog>(CLoginSettings{ProgramFolder(), ConfigPath(), Texts(), LoopbackResolver});
    // EXPECT and not ASSERT, as a failing ASSERT returns without a value and so does not compile
    // in a function that returns one.
    EXPECT_TRUE(dialog->Initialize());
    return dialog;
  }

  // Types the texts and presses OK.
  static bool Press(CLoginDialog& dialog, const char16_t* server, const char16_t* user = u"wang") {
    dialog.ServerCombo()->setEditText(ToQString(server));
    // Replaces the name Initialize took from the configuration, which lets a test pass an empty
    // one.
    dialog.UserEdit()->setText(ToQString(user));
    dialog.PasswordEdit()->setText(ToQString(u"pw"));
    return dialog.TryLogin();
  }

  // The Login calls of the fake, each as its call text.
  std::vector<CString> LoginCalls() {
    std::vector<CString> logins;
    for (const CString& call : m_fake.Script().Calls()) {
      // Six is the length of "Login(", so Init calls are left out.
      if (call.Left(6) == u"Login(") logins.push_back(call);
    }
    return logins;
  }

  // As a member, the fake exists before the test body makes a dialog and outlives the dialogs
  // declared there.
  ScopedFakeConnection m_fake;
};

TEST_F(LoginDialogTest, FillsTheListAndTheUserFromConfig) {
  WriteConfig(u"<server ServerIP='127.0.0.2' port='6000'/><server ServerIP='127.0.0.3' port='7000'/>");
  const std::unique_ptr<CLoginDialog> dialog = Dialog();
  ASSERT_EQ(dialog->ServerCombo()->count(), 2);
  // Port 7000 differs from default_port and is part of the text; the first server's 6000 equals it
  // and is left out, as the next check shows.
  EXPECT_EQ(dialog->ServerCombo()->itemText(1), ToQString(u"127.0.0.3:7000"));
  EXPECT_EQ(dialog->ServerCombo()->currentText(), ToQString(u"127.0.0.2"));
  EXPECT_EQ(dialog->UserEdit()->text(), ToQString(u"wang"));
  EXPECT_EQ(dialog->size(), QSize(450, 370));
}

// Two kNoRight answers use up groups 201 and 204; the third call, with group 206, yields user id
// 17, token tok and session number 9.
TEST_F(LoginDialogTest, FallsBackThroughTheGroupsToATestAccount) {
  m_fake.Script().ScriptLogin(status::kNoRight);
  m_fake.Script().ScriptLogin(status::kNoRight);
  m_fake.Script().ScriptLogin(17, u"tok", 9);
  WriteConfig(u"");
  const std::unique_ptr<CLoginDialog> dialog = Dialog();
  ASSERT_TRUE(Press(*dialog, u"127.0.0.2:7000"));
  EXPECT_TRUE(m_messages.empty());
  const std::vector<CString> logins = LoginCalls();
  ASSERT_EQ(logins.size(), 3u);
  EXPECT_EQ(logins[0], u"Login(wang,pw,OrviWendmark-1.0,4,201,1006028,127.0.0.2:7000)");
  EXPECT_EQ(logins[2], u"Login(wang,pw,OrviWendmark-1.0,4,206,1006028,127.0.0.2:7000)");
  EXPECT_EQ(m_fake.Script().Calls().front(), u"Init(127.0.0.2,127.0.0.2,7000," + ProgramFolder() + u",)");
  CLoginOutcome& outcome = dialog->Outcome();
  EXPECT_EQ(outcome.userId, 17);
  EXPECT_EQ(outcome.sessionToken, u"tok");
  EXPECT_EQ(outcome.userGroup, 206);
  EXPECT_TRUE(outcome.testAccount);
  // The attempt made this connection, so the outcome owns it, and it is still the process's
  // current one.
  EXPECT_EQ(outcome.connection.get(), CDataSource::CurrentInstance());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // The server is kept with the connection's session number.
  const CXmlDocumentPtr config = LoadXmlFile(ConfigPath());
  ASSERT_TRUE(config);
  const CXmlNode server = config->SelectSingleNode(u"/config/server");
  EXPECT_EQ(server.GetAttribute(u"ServerIP"), u"127.0.0.2");
  EXPECT_EQ(server.GetAttribute(u"port"), u"7000");
  // The file began with session 4, which the Login calls sent; the connection's 9 has replaced it.
  EXPECT_EQ(config->SelectSingleNode(u"/config").GetAttribute(u"reader_session"), u"9");
  outcome.connection.reset();
}

TEST_F(LoginDialogTest, AFailureShowsItsTextAndKeepsTheDialogWithoutAConnection) {
  struct Case {
    const char16_t* server;
    std::vector<int> logins;
    bool init;
    CString message;
  };
  // A case gives the server text, the Login answers, the Init result and the one message expected.
  // The 1 in the last three would be a successful log-in, but is not reached: the third case stops
  // at Init, the last two in ReadServerText, before a connection is made.
  const Case cases[] = {
      {u"127.0.0.2", {status::kNoRight, status::kWrongPassword}, true, GetErrorText(status::kWrongPassword)},
      {u"127.0.0.2", {status::kNoRight, status::kNoRight, status::kNoRight}, true, GetErrorText(status::kNoRight)},
      {u"127.0.0.2", {1}, false, GetErrorText(status::kNoConnection)},
      {u"ftp://x", {1}, true, kBadNetworkAddressText},
      {u"abc", {1}, true, kBadIpAddressText},
  };
  WriteConfig(u"");
  for (const Case& c : cases) {
    // A fake of its own gives the case a fresh script, so an answer left unused does not reach the
    // next one.
    ScopedFakeConnection fake;
    fake.Script().ScriptInit(c.init);
    for (int result : c.logins) fake.Script().ScriptLogin(result);
    m_messages.clear();
    const std::unique_ptr<CLoginDialog> dialog = Dialog();
    EXPECT_FALSE(Press(*dialog, c.server)) << CString(c.server);
    // Compares the whole list, so a second message box would fail the case too.
    EXPECT_EQ(m_messages, std::vector<CString>{c.message}) << CString(c.server);
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(CDataSource::CurrentInstance(), nullptr);
    EXPECT_FALSE(dialog->Outcome().connection);
  }
  // Nothing was saved.
  const CXmlDocumentPtr config = LoadXmlFile(ConfigPath());
  ASSERT_TRUE(config);
  EXPECT_TRUE(config->SelectNodes(u"//server").empty());
}

// A failed attempt leaves no connection behind, so a second attempt naming another kind of
// server gets a connection of that kind.
TEST_F(LoginDialogTest, EachAttemptMakesTheConnectionItsServerNeeds) {
  // The first Init fails, and that attempt has to delete its socket connection: AttemptLogin would
  // otherwise find it as the current instance and reuse it for the CGI server.
  m_fake.Script().ScriptInit(false);
  m_fake.Script().ScriptInit(true);
  WriteConfig(u"");
  const std::unique_ptr<CLoginDialog> dialog = Dialog();
  EXPECT_FALSE(Press(*dialog, u"127.0.0.2"));
  ASSERT_TRUE(Press(*dialog, u"http://name.invalid:8080/cgi"));
  EXPECT_EQ(m_fake.KindsMade(), (std::vector<ConnectionKind>{ConnectionKind::kSocket, ConnectionKind::kCgi}));
  // Index 1 is the second Init, because the failed first one was followed by no Login. The address
  // between the commas is empty, as a CGI connection gets none.
  EXPECT_EQ(m_fake.Script().Calls()[1], u"Init(http://name.invalid,,8080," + ProgramFolder() + u",)");
  dialog->Outcome().connection.reset();
}

TEST_F(LoginDialogTest, TheSharedAccountIsStoredWithAnEmptyName) {
  WriteConfig(u"<server ServerIP='127.0.0.3' port='6000'/>");
  const std::unique_ptr<CLoginDialog> dialog = Dialog();
  ASSERT_TRUE(Press(*dialog, u"http://localhost", u""));
  EXPECT_EQ(LoginCalls().front(), u"Login(『共用帳號』,pw,OrviWendmark-1.0,4,201,1006028,http://localhost)");
  EXPECT_EQ(m_fake.Script().Calls().front(), u"Init(http://localhost,127.0.0.1,6000," + ProgramFolder() + u",)");
  const CXmlDocumentPtr config = LoadXmlFile(ConfigPath());
  ASSERT_TRUE(config);
  EXPECT_EQ(config->SelectSingleNode(u"/config").GetAttribute(u"UserName"), u"");
  EXPECT_EQ(config->SelectSingleNode(u"/config/server").GetAttribute(u"ServerIP"), u"http://localhost");
  dialog->Outcome().connection.reset();
}

TEST_F(LoginDialogTest, WithoutAUsableConfigTheLogInSucceedsAndWritesNothing) {
  // Null means no file, the other a file that loads but has no config element. Null has to come
  // first, since the second pass leaves its file in the folder.
  for (const char16_t* content : {static_cast<const char16_t*>(nullptr), u"<settings/>"}) {
    ScopedFakeConnection fake;
    if (content) {
      ASSERT_EQ(WriteUnicodeTextFile(ConfigPath(), content), 1);
    }
    const CString before = ReadUnicodeTextFile(ConfigPath());
    const std::unique_ptr<CLoginDialog> dialog = Dialog();
    ASSERT_TRUE(Press(*dialog, u"127.0.0.2"));
    EXPECT_EQ(FileExists(ConfigPath()), content != nullptr);
    EXPECT_EQ(ReadUnicodeTextFile(ConfigPath()), before);
    dialog->Outcome().connection.reset();
  }
}

TEST_F(LoginDialogTest, AMissingPictureCancelsWithTheDamageMessage) {
  for (const bool emptyContainer : {false, true}) {
    ForceDeleteFile(ProgramFolder() + kPictureContainer);
    // Despite its name, emptyContainer gives a container with the splash picture and no login
    // picture; the first pass has no container at all.
    if (emptyContainer) WritePictures({{kSplashPicture, QSize(420, 320)}});
    m_messages.clear();
    CLoginDialog dialog(CLoginSettings{ProgramFolder(), ConfigPath(), Texts(), LoopbackResolver});
    // Run can be called here because it returns before the modal loop, which would wait for a
    // user.
    EXPECT_EQ(dialog.Run(), QDialog::Rejected);
    EXPECT_EQ(m_messages, std::vector<CString>{u"系统被损坏"});
  }
}

// The controls at their places and the build text with the top of its cell at its place.
TEST_F(LoginDialogTest, ScreenshotPutsControlsAndTextAtTheirPlaces) {
  const std::unique_ptr<CLoginDialog> dialog = Dialog();
  EXPECT_EQ(dialog->ServerCombo()->geometry(), CLoginDialog::kServerGeometry);
  EXPECT_EQ(dialog->UserEdit()->geometry(), CLoginDialog::kUserGeometry);
  EXPECT_EQ(dialog->PasswordEdit()->geometry(), CLoginDialog::kPasswordGeometry);
  EXPECT_EQ(dialog->PasswordEdit()->echoMode(), QLineEdit::Password);
  const QImage shot = dialog->grab().toImage();
  // Rows 330 to 369 lie below the boxes and labels, the picture is white and the buttons paint
  // nothing, so the build text is what leaves ink here.
  const QRect ink = InkBounds(shot, QRect(0, 330, 450, 40));
  ASSERT_FALSE(ink.isEmpty());
  const QPoint at = CLoginDialog::kBuildTextAt;
  EXPECT_GE(ink.top(), at.y());
  // Glyphs need not touch the edges of their cell, hence the tolerance: with the text at 36, 344
  // the first ink may lie at y 344 to 348 and x 36 to 38, the last at y 358 at most.
  EXPECT_LE(ink.top(), at.y() + 4);
  EXPECT_LE(ink.bottom(), at.y() + 14);
  EXPECT_GE(ink.left(), at.x());
  EXPECT_LE(ink.left(), at.x() + 2);
}

// Clicks the dialog at point as a user does: on the child that lies there, if any.
void ClickAt(QWidget* dialog, const QPoint& point) {
  QWidget* target = dialog->childAt(point);
  if (!target) target = dialog;
  // mouseClick expects the target's own coordinates, so the point is mapped from the dialog's.
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(dialog, point));
}

TEST_F(LoginDialogTest, TheHotAreasPressOkAndCancel) {
  WriteConfig(u"");
  const std::unique_ptr<CLoginDialog> dialog = Dialog();
  dialog->ServerCombo()->setEditText(ToQString(u"127.0.0.2"));
  // x 300 lies between the right edge of OK, 286, and the left edge of Cancel, 320, so no
  // connection may be made.
  ClickAt(dialog.get(), QPoint(300, 330));  // between the areas
  EXPECT_TRUE(m_fake.KindsMade().empty());
  // The very first pixel of the OK area; the click on Cancel below takes the very last of its
  // area, 416, 341, so both tests cover the edges.
  ClickAt(dialog.get(), QPoint(192, 317));
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  dialog->Outcome().connection.reset();
  const std::unique_ptr<CLoginDialog> second = Dialog();
  // A new dialog's result is already Rejected; presetting Accepted lets the last check prove that
  // the click changed it.
  second->setResult(QDialog::Accepted);
  ClickAt(second.get(), QPoint(416, 341));
  EXPECT_EQ(second->result(), QDialog::Rejected);
}

}  // namespace
