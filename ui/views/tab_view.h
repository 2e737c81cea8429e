// CMyTabView: the tab view of the reader view. Each tab holds one view under its caption;
// every change of the active tab, the user's or the program's, is answered once, after the
// change, by the handler the frame gives (its message 1042, which keeps the reading position
// across tabs).
// User-interface thread only.
#pragma once

#include <QTabWidget>
#include <functional>

#include "platform/cstring.h"

class CMyTabView : public QTabWidget {
 public:
  explicit CMyTabView(QWidget* parent = nullptr);

  // The frame's answer to a change of tab; it runs from the event loop after the change.
  void SetChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }
  // Activates tab index (nothing for an index outside the tabs) and queues the handler in
  // every case, once.
  void ActivateTab(int index);
  // Sets the caption of tab index; true.
  bool SetTabText(int index, const CString& text);
  int GetActiveIndex() const { return currentIndex(); }

 private:
  void QueueChangeHandler();

  std::function<void()> m_changeHandler;
  bool m_activating = false;
};
