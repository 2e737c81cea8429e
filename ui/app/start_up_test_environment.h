// What the start-up tests share: scratch program, home and data folders named by the
// variables start-up reads, the zh_CN locale, fakes for every connection kind, and every
// message box recorded and answered with m_answer.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/test_paths.h"
#include "ui/platform/fake_data_source.h"
#include "ui/platform/message_sink.h"

class CStartUpTestEnvironment {
 protected:
  orvi::test::TempFolder m_program;
  orvi::test::TempFolder m_home;
  orvi::test::TempFolder m_data;
  orvi::test::ScopedVariable m_programVariable{"ORVI_PROGRAM_DIR", m_program.path().c_str()};
  orvi::test::ScopedVariable m_homeVariable{"USERPROFILE", m_home.path().c_str()};
  orvi::test::ScopedVariable m_dataVariable{"ORVI_DATA_DIR", m_data.path().c_str()};
  orvi::test::ScopedVariable m_localeVariable{"LC_ALL", "zh_CN.UTF-8"};
  ScopedFakeConnection m_fake;
  std::vector<CString> m_messages;
  int m_answer = IDOK;
  ScopedMessagePresenter m_presenter{[this](const CString& text, UINT) {
    m_messages.push_back(text);
    return m_answer;
  }};
};
