// The whole reader inside a benchmark program, started as `orvi_reader --offline` starts: its own
// shell and application object on the program folder, library and profile that the environment
// names (ORVI_PROGRAM_DIR, ORVI_DATA_DIR, $HOME), the main window maximised, the splash closed.
// A message box the reader asks for is not shown but kept: a run that has one measured a fault.
// Make it after the QApplication; user-interface thread.
#pragma once

#include <string>
#include <vector>

#include "platform/cstring.h"
#include "ui/frame/main_frame.h"
#include "ui/frame/reader_shell.h"
#include "ui/platform/message_sink.h"

class CReaderInProcess {
 public:
  CReaderInProcess();
  ~CReaderInProcess();
  CReaderInProcess(const CReaderInProcess&) = delete;
  CReaderInProcess& operator=(const CReaderInProcess&) = delete;

  // False, with *problem, when start-up failed or showed a message.
  bool Start(std::string* problem);
  CMainFrame& Frame() const { return *m_shell.Frame(); }
  COrviReaderApp& App() { return m_app; }
  // The message boxes asked for since the start; empty in a good run.
  const std::vector<CString>& Messages() const { return m_messages; }

 private:
  std::vector<CString> m_messages;
  ScopedMessagePresenter m_presenter;
  CReaderShell m_shell;
  COrviReaderApp m_app;
  bool m_started = false;
};

// Runs the event loop's pending work a few times: posted layouts, paints and deferred deletes.
void SettleEvents();
