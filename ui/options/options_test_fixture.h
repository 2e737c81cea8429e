// What the options tests share: a widget application, a scratch copy of the shipped
// "context.xml" (or a file of the test's own), the shipped interface texts of code page 936 and
// every message box recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/gui_application.h"
#include "tests/support/command_output.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "ui/options/option_context.h"
#include "ui/platform/message_sink.h"

class OptionsTest : public ::testing::Test {
 protected:
  OptionsTest() {
    EnsureGuiApplication();
    std::filesystem::copy_file(orvi::test::SourceDir() + "/etc/context.xml", ContextFile());
    m_presenter = std::make_unique<ScopedMessagePresenter>([this](const CString& text, UINT) {
      messages.push_back(text);
      return IDOK;
    });
  }

  std::string ContextFile() const { return m_folder.Join("context.xml"); }
  CString ContextPath() const { return CString::FromUtf8(ContextFile()); }
  // Replaces the scratch "context.xml" with the UTF-8 text.
  void WriteContext(const std::string& xml) const { ASSERT_TRUE(orvi::test::WriteFileBytes(ContextFile(), xml)); }
  COptionContext Context(int codePage = 936) const {
    return MakeOptionContext(ContextPath(), CUiTexts(CString::FromUtf8(orvi::test::SourceDir() + "/"), codePage));
  }
  // What xmllint reads at the XPath of the scratch file ("" when it is not installed).
  std::string Xmllint(const std::string& xpath) const {
    std::string value =
        orvi::test::CommandOutput("xmllint --xpath \"" + xpath + "\" '" + ContextFile() + "' 2>/dev/null");
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  std::string ContextBytes() const { return orvi::test::ReadFileBytes(ContextFile()); }

  std::vector<CString> messages;

 private:
  orvi::test::TempFolder m_folder;
  std::unique_ptr<ScopedMessagePresenter> m_presenter;
};
