#include "ui/platform/message_sink.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "platform/mutex.h"
#include "ui/platform/qt_text.h"

namespace {

CMutex g_presenterMutex;
MessagePresenter g_presenter GUARDED_BY(g_presenterMutex);

QMessageBox::StandardButtons ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO:
      return QMessageBox::Yes | QMessageBox::No;
    default:
      return QMessageBox::Ok;
  }
}

QMessageBox::Icon IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

int ResultOf(int button) {
  switch (button) {
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    case QMessageBox::Cancel:
      return IDCANCEL;
    default:
      return IDOK;
  }
}

int ShowMessageBox(const CString& text, UINT type) {
  QMessageBox box(IconOf(type), ToQString(CString(kMessageTitle)), ToQString(text), ButtonsOf(type),
                  QApplication::activeWindow());
  return ResultOf(box.exec());
}

// On the user-interface thread.
int Present(const CString& text, UINT type) {
  MessagePresenter presenter;
  {
    CMutexLock lock(g_presenterMutex);
    presenter = g_presenter;
  }
  return presenter ? presenter(text, type) : ShowMessageBox(text, type);
}

MessagePresenter SwapPresenter(MessagePresenter presenter) {
  CMutexLock lock(g_presenterMutex);
  std::swap(g_presenter, presenter);
  return presenter;
}

}  // namespace

int AfxMessageBox(const CString& text, UINT type) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return 0;
  if (QThread::currentThread() == app->thread()) return Present(text, type);
  int result = 0;
  QMetaObject::invokeMethod(app, [&result, &text, type] { result = Present(text, type); },
                            Qt::BlockingQueuedConnection);
  return result;
}

ScopedMessagePresenter::ScopedMessagePresenter(MessagePresenter presenter)
    : m_previous(SwapPresenter(std::move(presenter))) {}

ScopedMessagePresenter::~ScopedMessagePresenter() { SwapPresenter(std::move(m_previous)); }
