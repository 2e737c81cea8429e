// The application's event filter, the reader's pre-translation of input: F5 never reaches a
// window (no view or result page reloads on it), and a button or key press anywhere first goes
// to the press handler, which the splash window uses to close itself. Installed on the
// application object; user-interface thread only.
#pragma once

#include <QObject>
#include <functional>

class CAppEventFilter : public QObject {
 public:
  // Runs on every button or key press before the press is delivered; true uses the press up.
  using PressHandler = std::function<bool()>;

  explicit CAppEventFilter(QObject* parent = nullptr) : QObject(parent) {}

  // Replaces the press handler; an empty one lets every press through.
  void SetPressHandler(PressHandler handler) { m_pressHandler = std::move(handler); }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PressHandler m_pressHandler;
};
