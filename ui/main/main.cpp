// orvi_reader: the reader. Network mode by default (the login dialog names the library
// server); "--offline" starts it on the local store with the local account.
#include <QApplication>

#include "platform/gui/font_substitutions.h"
#include "ui/app/reader_app.h"
#include "ui/app/start_mode.h"
#include "ui/frame/reader_shell.h"

int main(int argc, char** argv) {
  // The mode is fixed before the application object exists and never changes.
  const StartMode mode = ParseStartMode(argc, argv);
  QApplication qt(argc, argv);
  InstallFontSubstitutions();

  CReaderShell shell;
  COrviReaderApp app(mode, &shell);
  if (!app.InitInstance()) return 1;
  QApplication::exec();
  return app.ExitInstance();
}
