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
#include "service/client/data_source.h"
#include "ui/platform/message_sink.h"

class JobTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }

  // Runs action on the user-interface thread once the next modal loop has started.
  static void WhenModal(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

  // The process's connection (a fake while a ScopedFakeConnection lives), set up and logged in
  // as the application would; the caller deletes it.
  static CDataSource* LoggedInConnection() {
    CDataSource* connection = CDataSource::GetInstance(0);
    int length = 0;
    CString token;
    if (!connection || !connection->Init(u"", u"127.0.0.1", 0, u"/program/", u"/program/data/") ||
        connection->Login(u"reader", u"secret", u"p", 1, 201, 1, length, token, u"") != 1) {
      ADD_FAILURE() << "no logged-in connection";
    }
    return connection;
  }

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
