#include "ui/dialogs/about_dialog.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/dialogs/picture_window.h"
#include "ui/dialogs/program_pictures.h"
#include "ui/platform/message_sink.h"

CAboutDlg::CAboutDlg(CAboutTexts texts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_texts(std::move(texts)) {}

bool CAboutDlg::Initialize() {
  m_picture = LoadProgramPicture(m_texts.picture.programFolder, kAboutPicture);
  if (m_picture.isNull()) {
    reject();
    return false;
  }
  setFixedSize(m_picture.size());
  CentreOnScreen(*this);
  return true;
}

int CAboutDlg::Run() { return Initialize() ? exec() : QDialog::Rejected; }

void CAboutDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, m_picture);
  const CString face = u"Ms Gothic";
  DrawPictureText(painter, CSplashWnd::kProductAt.x(), CSplashWnd::kProductAt.y(), m_texts.picture.product, face);
  // Shares the splash window's positions, so both pictures carry these texts in the same place.
  DrawPictureText(painter, CSplashWnd::kCopyrightAt.x(), CSplashWnd::kCopyrightAt.y(), m_texts.picture.copyright, face);
  DrawPictureText(painter, kTitleAt.x(), kTitleAt.y(), FormatText(u"%s:%s", kMessageTitle, kReaderVersion), face);
  DrawPictureText(painter, kValidityAt.x(), kValidityAt.y(),
                  u"账号有效期：" + m_texts.accountStart + u"  --  " + m_texts.accountEnd, face);
}

void CAboutDlg::mousePressEvent(QMouseEvent* event) {
  accept();
  QDialog::mousePressEvent(event);
}
