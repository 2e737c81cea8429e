// CSplashWnd: the borderless picture shown while the main window is made in offline mode, with
// the product and copyright texts. At most one exists; any button or key press closes it (the
// application event filter's press handler is PreTranslateAppMessage). User-interface thread.
#pragma once

#include <QImage>
#include <QWidget>

#include "ui/platform/ui_text.h"

struct CPictureTexts {
  CString programFolder;  // ends in a separator
  CUiTexts texts;
  CString product;
  CString copyright;
};

class CSplashWnd : public QWidget {
 public:
  static constexpr QPoint kProductAt{106, 250};
  static constexpr QPoint kCopyrightAt{106, 280};

  // Start-up enables the splash in offline mode only; it starts disabled.
  static void EnableSplashScreen(bool enable);
  // Shows the splash over parent when enabled and none is shown. A missing picture shows the
  // damage message and no splash.
  static void ShowSplashScreen(QWidget* parent, const CPictureTexts& texts);
  // Closes the splash on a press: true when one was shown (the press is then used up). The
  // window goes at once; the object is deleted when the event loop next runs.
  static bool PreTranslateAppMessage();
  // The splash shown, or null.
  static CSplashWnd* Current();

  ~CSplashWnd() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CSplashWnd(QWidget* parent, QImage picture, const CPictureTexts& texts);

  QImage m_picture;
  CString m_product;
  CString m_copyright;
};
