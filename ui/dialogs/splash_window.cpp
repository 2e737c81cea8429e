/*
 * Shows a picture with two texts over the parent and takes it away on the first press. The
 * file-level g_splash is the link between the static calls: ShowSplashScreen sets it,
 * PreTranslateAppMessage clears it and the destructor clears it if it still points to that window.
 * EnableSplashScreen must be called before ShowSplashScreen for anything to appear.
 */
#include "ui/dialogs/splash_window.h"

#include <QPainter>
#include <utility>

#include "ui/dialogs/picture_window.h"
#include "ui/dialogs/program_pictures.h"
#include "ui/platform/message_sink.h"

namespace {

bool g_splashEnabled = false;
CSplashWnd* g_splash = nullptr;

}  // namespace

void CSplashWnd::EnableSplashScreen(bool enable) { g_splashEnabled = enable; }

CSplashWnd* CSplashWnd::Current() { return g_splash; }

void CSplashWnd::ShowSplashScreen(QWidget* parent, const CPictureTexts& texts) {
  if (!g_splashEnabled || g_splash) return;
  QImage picture = LoadProgramPicture(texts.programFolder, kSplashPicture);
  if (picture.isNull()) {
    AfxMessageBox(texts.texts.GetUiText(kSystemDamagedKey));
    return;
  }
  g_splash = new CSplashWnd(parent, std::move(picture), texts);
  g_splash->show();
  // Paints at once; a plain update would wait for the event loop.
  g_splash->repaint();
}

bool CSplashWnd::PreTranslateAppMessage() {
  if (!g_splash) return false;
  // The press may be on the splash itself and is still being delivered: delete it later.
  CSplashWnd* splash = std::exchange(g_splash, nullptr);
  splash->hide();
  splash->deleteLater();
  if (QWidget* parent = splash->parentWidget()) parent->update();
  return true;
}

CSplashWnd::CSplashWnd(QWidget* parent, QImage picture, const CPictureTexts& texts)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      m_picture(std::move(picture)),
      m_product(texts.product),
      m_copyright(texts.copyright) {
  setCursor(Qt::ArrowCursor);
  // The size comes from the picture and must be set before centring.
  setFixedSize(m_picture.size());
  CentreOnScreen(*this);
}

CSplashWnd::~CSplashWnd() {
  // The parent may delete the splash first. After a press g_splash is already null or names a
  // newer splash, which must stay.
  if (g_splash == this) g_splash = nullptr;
}

void CSplashWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, m_picture);
  DrawPictureText(painter, kProductAt.x(), kProductAt.y(), m_product, u"Ms Gothic");
  DrawPictureText(painter, kCopyrightAt.x(), kCopyrightAt.y(), m_copyright, u"Ms Gothic");
}
