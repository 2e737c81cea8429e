#include "ui/platform/idle_marker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

CIdleMarker::CIdleMarker(QWidget* window) : m_window(window) { window->installEventFilter(this); }

bool CIdleMarker::eventFilter(QObject* watched, QEvent* event) {
  // A top-level window paints on its update request; the zero timer runs once the paint and
  // every event queued before it are done.
  const QEvent::Type type = event->type();
  if (!m_queued && !m_done && (type == QEvent::UpdateRequest || type == QEvent::Paint)) {
    m_queued = true;
    QTimer::singleShot(0, this, [this] { OnIdle(); });
  }
  return QObject::eventFilter(watched, event);
}

void CIdleMarker::OnIdle() {
  m_done = true;
  m_window->removeEventFilter(this);
  std::printf("%s\n", kIdleMarkerLine);
  std::fflush(stdout);
  QCoreApplication::quit();
}

std::unique_ptr<CIdleMarker> ArmIdleMarker(QWidget* window) {
  if (qEnvironmentVariableIsEmpty(kIdleMarkerVariable)) return nullptr;
  return std::make_unique<CIdleMarker>(window);
}
