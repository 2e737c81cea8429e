/*
 * Runs start-up's two window steps: the network connections are registered first, then the login
 * dialog's accepted outcome goes to the application; the main window is a bare frame that the
 * shell owns.
 */
#include "ui/main/reader_shell.h"

#include "ui/platform/qt_text.h"
#include "ui/dialogs/login_dialog.h"
#include "ui/main/network_connections.h"
#include "ui/platform/message_sink.h"

bool CReaderShell::RunLoginDialog(COrviReaderApp& app) {
  CString problem;
  if (!RegisterNetworkConnections(app.GetProfileFolder(), &problem)) {
    AfxMessageBox(problem, MB_OK | MB_ICONERROR);
    return false;
  }
  CLoginDialog dialog({app.GetProgramFolder(), app.GetConfigPath(), app.GetUiTexts(), {}});
  if (dialog.Run() != QDialog::Accepted) return false;
  // A non-const reference, so that the connection can be moved on to the application.
  CLoginOutcome& outcome = dialog.Outcome();
  app.AdoptLogin(std::move(outcome.connection), outcome.userId, outcome.userGroup);
  return true;
}

bool CReaderShell::CreateMainWindow(COrviReaderApp&) {
  m_window = std::make_unique<QMainWindow>();
  m_window->setWindowTitle(ToQString(COrviReaderApp::GetWindowTitle()));
  m_window->showMaximized();
  return true;
}
