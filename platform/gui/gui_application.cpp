#include "platform/gui/gui_application.h"

#include <QApplication>
#include <QScreen>
#include <cstdlib>

#include "platform/gui/font_substitutions.h"

void EnsureGuiApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  // Qt keeps references to argc and argv for the application's lifetime.
  static int argc = 1;
  static char name[] = "orvi_reader";
  static char* argv[] = {name, nullptr};
  // A widget application, so that the windows of ui/ can live in the same process. Never
  // destroyed: at exit Qt's own globals may already be gone.
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  InstallFontSubstitutions();
}

int GetSystemMetrics(int index) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 0;
  if (index == SM_CXSCREEN) return screen->size().width();
  if (index == SM_CYSCREEN) return screen->size().height();
  return 0;
}
