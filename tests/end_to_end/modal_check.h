// Looks at the modal dialog that a step of a test shows, from the dialog's own event loop.
#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace orvi::test {

// Runs step; once its modal dialog shows, hands it to check when it is a Dialog, then closes
// it. True when a Dialog showed. A step that shows no dialog leaves no check behind.
template <typename Dialog>
bool CheckModalDialog(const std::function<void()>& step, const std::function<void(Dialog&)>& check) {
  bool seen = false;
  const QObject during;
  QTimer::singleShot(0, &during, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = dynamic_cast<Dialog*>(modal)) {
      seen = true;
      check(*dialog);
    }
    if (modal) modal->close();
  });
  step();
  return seen;
}

}  // namespace orvi::test
