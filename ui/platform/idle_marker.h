// The benchmarks' view of start-up: with ORVI_EXIT_WHEN_IDLE set (to any value), a program that
// arms the marker on its main window prints kIdleMarkerLine on stdout once the window has been
// painted and the event loop has gone idle, then quits its event loop. Unset, nothing happens.
// User-interface thread only.
#pragma once

#include <QObject>
#include <memory>

class QWidget;

inline constexpr char kIdleMarkerLine[] = "orvi idle";
inline constexpr char kIdleMarkerVariable[] = "ORVI_EXIT_WHEN_IDLE";

class CIdleMarker : public QObject {
 public:
  // Watches window (not owned, outliving the marker).
  explicit CIdleMarker(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnIdle();

  QWidget* m_window;
  bool m_queued = false;  // a paint was seen and the idle check is queued
  bool m_done = false;
};

// Arms the marker on window when ORVI_EXIT_WHEN_IDLE is set; null otherwise.
std::unique_ptr<CIdleMarker> ArmIdleMarker(QWidget* window);
