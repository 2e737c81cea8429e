// What the job tests share: a widget application, every message box recorded and answered
// (with the thread it showed on), and a way to act inside a modal dialog's loop.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <functional>
#include <vector>

#include "platform/cstring.h"
#include "platform/gui/gui_application.h"
#include "ui/platform/message_sink.h"

class JobTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }

  // Runs action on the user-interface thread once the next modal loop has started.
  static void WhenModal(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

  struct Shown {
    CString text;
    bool onUiThread = false;
  };
  std::vector<Shown> m_shown;
  int m_answer = IDYES;
  ScopedMessagePresenter m_presenter{[this](const CString& text, UINT) {
    m_shown.push_back({text, QThread::currentThread() == QApplication::instance()->thread()});
    return m_answer;
  }};
};
