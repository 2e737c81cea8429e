// CHoverButton: a flat button that raises itself while the mouse is over it and shows a hand
// cursor; pressing it sinks it and ends the raised state. The pin button of CPinPopupWnd.
// User-interface thread only.
#pragma once

#include <QToolButton>

class CHoverButton : public QToolButton {
 public:
  explicit CHoverButton(QWidget* parent = nullptr);

  // The raised frame is drawn now.
  bool IsHover() const { return m_hover; }
  bool IsPressed() const { return m_pressed; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void SetHover(bool hover);

  bool m_hover = false;
  bool m_pressed = false;
};
