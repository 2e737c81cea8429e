/*
 * Places an existing widget in a frameless tool window below a caption strip and hands it back on
 * destruction. Create records the widget's parent, moves the widget in, builds the strip and
 * starts the timer last. Pin clicks and focus checks then reach the owner through one callback.
 */
#include "ui/options/pin_popup.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>

#include "ui/options/hover_button.h"

namespace {

constexpr int kStripHeight = 19;
constexpr int kInset = 2;
constexpr int kPinWidth = 16;
constexpr int kPinHeight = 15;
constexpr int kPinButtonId = 5029;
constexpr int kFocusCheckMs = 10;

// The pin, open (lying) or pressed (standing), drawn rather than loaded.
QPixmap PinPicture(bool pressed) {
  QPixmap picture(kPinWidth, kPinHeight);
  // A new pixmap is uninitialised, so it is cleared before drawing.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  if (pressed) {
    painter.drawRect(5, 1, 5, 7);
    painter.drawLine(3, 8, 12, 8);
    painter.drawLine(7, 9, 7, 14);
  } else {
    painter.drawRect(6, 4, 7, 5);
    painter.drawLine(6, 2, 6, 11);
    painter.drawLine(1, 6, 5, 6);
  }
  return picture;
}

}  // namespace

CPinPopupWnd::CPinPopupWnd() : QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Sunken);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CPinPopupWnd::~CPinPopupWnd() {
  m_timer.stop();
  // Reparenting saves the hosted widget from being deleted as a child of the popup. Both pointers
  // become null if their widget dies first; a lost parent leaves the hosted widget hidden and
  // without one.
  if (m_hosted) {
    m_hosted->hide();
    m_hosted->setParent(m_hostedParent);
  }
}

bool CPinPopupWnd::Create(const QRect& rect, QWidget* parent, Owner owner, QWidget* hosted) {
  if (!hosted) return false;
  // setParent without flags would turn the popup into an embedded child, so its window flags are
  // passed again.
  if (parent) setParent(parent, windowFlags());
  m_owner = std::move(owner);
  setGeometry(rect);
  const QRect inner = QRect(QPoint(0, 0), rect.size()).adjusted(kInset, kInset, -kInset, -kInset);
  m_hosted = hosted;
  m_hostedParent = hosted->parentWidget();
  hosted->setParent(this);
  hosted->setGeometry(inner.adjusted(0, kStripHeight, 0, 0));
  // setParent hides a widget, so it must be shown again.
  hosted->show();
  m_captionBar = new QLabel(QStringLiteral("Click push pin to keep open"), this);
  m_captionBar->setAlignment(Qt::AlignCenter);
  m_captionBar->setFrameShape(QFrame::Box);
  m_captionBar->setGeometry(inner.left(), inner.top(), inner.width(), kStripHeight);
  m_pinButton = new CHoverButton(this);
  m_pinButton->setObjectName(QString::number(kPinButtonId));
  QIcon icon(PinPicture(false));
  icon.addPixmap(PinPicture(true), QIcon::Active, QIcon::On);
  m_pinButton->setIcon(icon);
  m_pinButton->setIconSize(QSize(kPinWidth, kPinHeight));
  // QRect::right() is one less than left plus width, hence the + 1. For a popup 200 wide the pin
  // starts at 197 + 1 - 16 + 2 = 184 and is 14 wide, ending at the inner edge 198.
  m_pinButton->setGeometry(inner.right() + 1 - kPinWidth + kInset, inner.top() + kInset, kPinWidth - kInset,
                           kStripHeight - 2 * kInset);
  connect(m_pinButton, &QToolButton::clicked, this, [this] {
    if (m_owner) m_owner(kPinClickedMessage);
  });
  show();
  m_timer.start(kFocusCheckMs);
  return true;
}

void CPinPopupWnd::OnTimer() {
  const QWidget* focus = QApplication::focusWidget();
  // No focus widget in the application counts as outside. The message repeats on every tick until
  // focus returns, so the owner must expect it more than once.
  const bool inside = focus && (focus == this || isAncestorOf(focus));
  if (!inside && m_owner) m_owner(kPinFocusLostMessage);
}
