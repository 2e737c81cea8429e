/*
 * Runs the network log-in as a borderless picture with edit controls and two unpainted buttons
 * laid over it. Initialize has to come before the dialog is shown: it reads the configuration,
 * loads the picture and places the window and its controls, and Run enters the modal loop if that
 * succeeds. TryLogin turns the server text into a request and hands it to AttemptLogin. On success
 * it keeps the outcome, has SaveServerList record the server and accepts the dialog.
 */
#include "ui/dialogs/login_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <utility>

#include "common/error_log.h"
#include "common/xml_access.h"
#include "service/client/http_access.h"
#include "ui/dialogs/picture_window.h"
#include "ui/dialogs/program_pictures.h"
#include "ui/dialogs/server_list.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/qt_text.h"

namespace {

// The interface texts of the three labels.
constexpr char16_t kServerLabelKey[] = u"login_server";
constexpr char16_t kUserLabelKey[] = u"login_user";
constexpr char16_t kPasswordLabelKey[] = u"login_password";
constexpr char16_t kBuildKey[] = u"login_build";
constexpr char16_t kOkKey[] = u"login_ok";
constexpr char16_t kCancelKey[] = u"login_cancel";

// A button drawn by the picture under it: it paints nothing and carries the button's text as
// its tool tip and accessible name.
class CPictureAreaButton : public QAbstractButton {
 public:
  CPictureAreaButton(QDialog* dialog, const CUiTexts& texts, const char16_t* key, const QRect& area)
      : QAbstractButton(dialog) {
    const QString text = ToQString(texts.GetUiText(key));
    setToolTip(text);
    setAccessibleName(text);
    setGeometry(area);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // QAbstractButton leaves paintEvent pure virtual, so a body is needed; an empty one keeps the
  // picture beneath visible.
  void paintEvent(QPaintEvent*) override {}
};

// A label for box, right-aligned on the box's line.
QLabel* MakeLabel(QDialog* dialog, const CUiTexts& texts, const char16_t* key, QWidget* box) {
  auto* label = new QLabel(ToQString(texts.GetUiText(key)), dialog);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setBuddy(box);
  return label;
}

// The wait cursor while a log-in runs.
class CWaitCursor {
 public:
  CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  // Qt keeps override cursors on a stack; this takes off the one the constructor pushed, on any
  // way out of the scope.
  ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
};

}  // namespace

// m_settings is declared before the widgets and so initialised before the labels and buttons that
// read its texts. The order of the members also sets Qt's default tab order: server, user,
// password.
CLoginDialog::CLoginDialog(CLoginSettings settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_settings(std::move(settings)),
      m_server(new QComboBox(this)),
      m_user(new QLineEdit(this)),
      m_password(new QLineEdit(this)),
      m_serverLabel(MakeLabel(this, m_settings.texts, kServerLabelKey, m_server)),
      m_userLabel(MakeLabel(this, m_settings.texts, kUserLabelKey, m_user)),
      m_passwordLabel(MakeLabel(this, m_settings.texts, kPasswordLabelKey, m_password)),
      m_okButton(new CPictureAreaButton(this, m_settings.texts, kOkKey, kOkArea)),
      m_cancelButton(new CPictureAreaButton(this, m_settings.texts, kCancelKey, kCancelArea)) {
  if (!m_settings.resolve) m_settings.resolve = ResolveHostAddress;
  m_server->setEditable(true);
  m_password->setEchoMode(QLineEdit::Password);
  // The result can be dropped: on failure TryLogin has shown the reason and the dialog stays open.
  connect(m_okButton, &QAbstractButton::clicked, this, [this] { TryLogin(); });
  connect(m_cancelButton, &QAbstractButton::clicked, this, &QDialog::reject);
}

bool CLoginDialog::Initialize() {
  const CXmlDocumentPtr config = LoadXmlFile(m_settings.configPath);
  for (const CString& text : ServerListTexts(config)) m_server->addItem(ToQString(text));
  // Without a configuration the user name stays empty and the dialog still opens.
  if (config) m_user->setText(ToQString(config->SelectSingleNode(u"//config").GetAttribute(u"UserName")));
  m_background = LoadProgramPicture(m_settings.programFolder, kLoginPicture);
  if (m_background.isNull()) {
    AfxMessageBox(m_settings.texts.GetUiText(kSystemDamagedKey));
    // Sets the result to Rejected for a caller that uses Initialize directly; Run returns the same
    // value without entering exec.
    reject();
    return false;
  }
  setFixedSize(m_background.size());
  CentreOnScreen(*this);
  m_server->setGeometry(kServerGeometry);
  m_user->setGeometry(kUserGeometry);
  m_password->setGeometry(kPasswordGeometry);
  for (const auto& [label, box] : {std::pair{m_serverLabel, kServerGeometry}, std::pair{m_userLabel, kUserGeometry},
                                   std::pair{m_passwordLabel, kPasswordGeometry}}) {
    // A QRect made from two points includes both corners. The server box starts at y 223 and is 18
    // high, so bottom() is 240 and its label covers x 110 to 250, y 223 to 240.
    label->setGeometry(QRect(QPoint(kLabelLeft, box.top()), QPoint(kLabelRight, box.bottom())));
  }
  setWindowTitle(ToQString(kMessageTitle));
  if (m_server->count() > 0) m_server->setCurrentIndex(0);
  return true;
}

int CLoginDialog::Run() { return Initialize() ? exec() : QDialog::Rejected; }

bool CLoginDialog::TryLogin() {
  // Read again at each press, so default_port and reader_session are those the file holds now.
  const CXmlDocumentPtr config = LoadXmlFile(m_settings.configPath);
  CLoginRequest request;
  request.typedServer = FromQString(m_server->currentText());
  CString error;
  const int defaultPort = ConfigAttributeInt(config, u"default_port");
  // Comes before AttemptLogin, so a server text that cannot be read is reported without a
  // connection being made.
  if (!ReadServerText(request.typedServer, defaultPort, m_settings.resolve, &request.server, &error)) {
    AfxMessageBox(error);
    return false;
  }
  request.userName = FromQString(m_user->text());
  request.password = FromQString(m_password->text());
  request.sessionNumber = ConfigAttributeInt(config, u"reader_session");
  request.programFolder = m_settings.programFolder;
  CLoginOutcome outcome;
  bool loggedIn = false;
  {
    // The inner scope restores the normal cursor before a message box can open.
    CWaitCursor wait;
    loggedIn = AttemptLogin(request, m_settings.texts, &outcome, &error);
  }
  if (!loggedIn) {
    AfxMessageBox(error);
    return false;
  }
  // A connection made by the attempt now belongs to m_outcome and so outlasts this call, until the
  // caller moves it out or the dialog is destroyed.
  m_outcome = std::move(outcome);
  SaveServerList(request.server);
  accept();
  return true;
}

// Failures here go to the error log and not to the user, since the log-in itself has succeeded and
// stands.
void CLoginDialog::SaveServerList(const CServerChoice& server) const {
  const CXmlDocumentPtr config = LoadXmlFile(m_settings.configPath);
  if (!config) return;
  const CDataSource* source = CDataSource::CurrentInstance();
  // The number comes from the live connection, not from the request: a file that says 4 ends up
  // with 9 when the connection has 9.
  const int sessionNumber = source ? source->GetSessionNumber() : 0;
  // The user name is stored as typed, so an empty one stays empty although the log-in used
  // kSharedAccountName.
  if (!RecordServerUse(config, server.storedText, server.port, sessionNumber, FromQString(m_user->text()))) {
    CErrorLog::GetInstance()->Fatal(u"%s has no config element; the server list is not kept", m_settings.configPath);
    return;
  }
  if (!SaveConfigFile(config, m_settings.configPath)) {
    CErrorLog::GetInstance()->Fatal(u"%s cannot be written; the server list is not kept", m_settings.configPath);
  }
}

CString CLoginDialog::BuildText() const { return m_settings.texts.GetUiText(kBuildKey) + kReaderVersion; }

void CLoginDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The picture goes first, as it would cover the text otherwise.
  painter.drawImage(0, 0, m_background);
  DrawPictureText(painter, kBuildTextAt.x(), kBuildTextAt.y(), BuildText(), u"System");
}
