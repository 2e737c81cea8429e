#include "ui/views/tab_view.h"

#include "ui/platform/qt_text.h"

CMyTabView::CMyTabView(QWidget* parent) : QTabWidget(parent) {
  connect(this, &QTabWidget::currentChanged, this, [this] {
    // The shown view takes the keys, as the page views' arrows and Delete expect.
    if (QWidget* view = currentWidget()) view->setFocus();
    if (!m_activating) QueueChangeHandler();
  });
}

void CMyTabView::ActivateTab(int index) {
  if (index >= 0 && index < count()) {
    m_activating = true;
    setCurrentIndex(index);
    m_activating = false;
  }
  QueueChangeHandler();
}

bool CMyTabView::SetTabText(int index, const CString& text) {
  setTabText(index, ToQString(text));
  return true;
}

void CMyTabView::QueueChangeHandler() {
  // Before the frame gave its handler (while the tabs are being built) there is nothing to run.
  if (!m_changeHandler) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (m_changeHandler) m_changeHandler();
      },
      Qt::QueuedConnection);
}
