/*
 * Runs the reader inside the calling process, answering its message boxes with OK and keeping
 * their texts for Start to judge.
 */
#include "bench/reader/reader_in_process.h"

#include <QCoreApplication>

#include "ui/dialogs/splash_window.h"

CReaderInProcess::CReaderInProcess()
    : m_presenter([this](const CString& text, UINT) {
        m_messages.push_back(text);
        return IDOK;
      }),
      m_app(StartMode::kOffline, &m_shell) {}

CReaderInProcess::~CReaderInProcess() {
  // Also runs when InitInstance succeeded but Start returned false.
  if (m_started) m_app.ExitInstance();
}

bool CReaderInProcess::Start(std::string* problem) {
  m_started = m_app.InitInstance();
  if (!m_started || m_shell.Frame() == nullptr) {
    *problem = "the reader did not start";
  } else {
    CSplashWnd::PreTranslateAppMessage();
    SettleEvents();
  }
  // Replaces "did not start", since the first message is closer to the cause.
  if (!m_messages.empty()) *problem = "the reader showed: " + m_messages.front().ToUtf8();
  return m_started && m_shell.Frame() != nullptr && m_messages.empty();
}

void SettleEvents() {
  // Handling one event can post another, hence several passes.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}
