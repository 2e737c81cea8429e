// The windows that start-up asks for (CAppShell): the login dialog of the network mode and
// the main window. User-interface thread.
#pragma once

#include <QMainWindow>
#include <memory>

#include "ui/app/reader_app.h"

class CReaderShell : public CAppShell {
 public:
  // Registers the network connections, then runs the login dialog and hands its connection to
  // the application. False when the dialog is cancelled or the cipher settings are unusable
  // (said in a message box).
  bool RunLoginDialog(COrviReaderApp& app) override;
  // The main window, maximised and titled; it stays until the application quits.
  bool CreateMainWindow(COrviReaderApp& app) override;

 private:
  std::unique_ptr<QMainWindow> m_window;
};
