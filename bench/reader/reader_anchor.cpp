// reader_anchor: the start-up anchor of the reader benchmark, a minimal Qt Widgets program
// showing a maximised empty main window, with the reader's idle marker.
#include <QApplication>
#include <QMainWindow>

#include "ui/platform/idle_marker.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QMainWindow window;
  window.showMaximized();
  const std::unique_ptr<CIdleMarker> marker = ArmIdleMarker(&window);
  return QApplication::exec();
}
