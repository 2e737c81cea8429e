// CPinPopupWnd: a popup that hosts another window under a caption strip with a push pin. It
// tells its owner when the pin is pressed (2025) and, checking every 10 ms, when the focus is
// in none of its windows (2026); the owner decides whether it closes. Closing it gives the
// hosted window back to its former parent. User-interface thread only.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <functional>

class CHoverButton;
class QLabel;

inline constexpr int kPinClickedMessage = 2025;
inline constexpr int kPinFocusLostMessage = 2026;

class CPinPopupWnd : public QFrame {
 public:
  // Receives the popup's messages.
  using Owner = std::function<void(int message)>;

  CPinPopupWnd();
  ~CPinPopupWnd() override;

  // Shows the popup at rect (global) over parent with hosted moved inside it. False when
  // hosted is null.
  bool Create(const QRect& rect, QWidget* parent, Owner owner, QWidget* hosted);
  // The focus check of the timer.
  void OnTimer();

  CHoverButton* PinButton() const { return m_pinButton; }

 private:
  Owner m_owner;
  QPointer<QWidget> m_hosted;
  QPointer<QWidget> m_hostedParent;
  QLabel* m_captionBar = nullptr;
  CHoverButton* m_pinButton = nullptr;
  QTimer m_timer;
};
