// The benchmarks' idle marker: unarmed without the variable; armed, the marker line comes once,
// after the window's first paint, and it is the marker that ends the event loop.
#include "ui/platform/idle_marker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "platform/gui/gui_application.h"
#include "tests/support/scoped_variable.h"

namespace {

// Paints are counted by the widget itself, after any event filter has seen them.
class CPaintedWidget : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(IdleMarkerTest, UnarmedWithoutTheVariable) {
  EnsureGuiApplication();
  const orvi::test::ScopedVariable unset(kIdleMarkerVariable, nullptr);
  QWidget window;
  EXPECT_EQ(ArmIdleMarker(&window), nullptr);
}

TEST(IdleMarkerTest, PrintsOnceAfterThePaintAndEndsTheEventLoop) {
  EnsureGuiApplication();
  const orvi::test::ScopedVariable armed(kIdleMarkerVariable, "1");
  CPaintedWidget window;
  window.resize(200, 100);
  const std::unique_ptr<CIdleMarker> marker = ArmIdleMarker(&window);
  ASSERT_NE(marker, nullptr);
  bool timedOut = false;
  QTimer guard;  // gone with the test, so that it never ends a later test's loop
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&timedOut] {
    timedOut = true;
    QCoreApplication::quit();
  });
  guard.start(5000);
  testing::internal::CaptureStdout();
  window.show();
  QApplication::exec();
  // Later paints print nothing more.
  window.repaint();
  QCoreApplication::processEvents();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(timedOut);
  EXPECT_GE(window.paints, 1);
  EXPECT_EQ(printed, std::string(kIdleMarkerLine) + "\n");
}

}  // namespace
