// A result view over the fake connection, with the program's own shell and stylesheets, a
// private html folder and a host that records the links it is handed.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <fstream>
#include <sstream>

#include "service/client/data_source.h"
#include "tests/support/test_paths.h"
#include "ui/platform/fake_data_source.h"
#include "ui/platform/message_sink.h"
#include "ui/results/result_links.h"
#include "ui/results/search_result_view.h"

// The text of every message box, each answered with OK.
class RecordedMessages {
 public:
  std::vector<CString> texts;

 private:
  // The lambda writes to texts through this. As texts is declared first, it exists before the
  // presenter and is destroyed after it; a copied object would still report to the original.
  ScopedMessagePresenter m_presenter{[this](const CString& text, UINT) {
    texts.push_back(text);
    return IDOK;
  }};
};

// Answers from public fields, so a test changes what the view is told by assigning to them between
// two searches.
class RecordingResultHost : public CResultViewHost {
 public:
  int GetCodePage() const override { return 936; }
  CString GetProgramFolder() const override { return programFolder; }
  CString GetHtmlFolder() const override { return htmlFolder; }
  CString GetFontName() const override { return u"宋体"; }
  CString GetMatchOptions() const override { return matchOptions; }
  CString GetClassifyScheme() const override { return scheme; }
  CString GetDefaultVersion() const override { return u"0"; }
  int GetResultStart() const override { return resultStart; }
  const std::vector<CString>& GetSelectedDois() const override { return selected; }
  bool OnResultLink(const CString& href) override {
    links.push_back(href);
    // Any href with "://" counts as taken, whatever its verb; DispatchResultLink is stricter and
    // accepts only the five verbs.
    return ParseResultLink(href).has_value();
  }

  CString programFolder;
  CString htmlFolder;
  CString matchOptions;
  CString scheme = u"sikuquanshu";
  int resultStart = 0;
  std::vector<CString> selected;
  std::vector<CString> links;
};

// The members are set up before the constructor's body runs, so the fake connection is already in
// place when the body fetches instance 0 and logs in.
class ResultViewTest : public ::testing::Test {
 protected:
  ResultViewTest() {
    m_host.programFolder = CString::FromUtf8(orvi::test::SourceDir() + "/");
    m_host.htmlFolder = CString::FromUtf8(m_temp.Join("html/"));
    CDataSource* connection = CDataSource::GetInstance(0);
    int tokenLength = 0;
    CString token;
    connection->Init(u"127.0.0.1", u"127.0.0.1", 8000, m_host.programFolder, m_host.programFolder);
    connection->Login(u"reader", u"pw", u"Orvi", 1, 201, 1, tokenLength, token, u"");
    m_view.resize(600, 400);
  }

  // The canned reply of a fixture file, as the server sends it (no declaration).
  static CFakeReply FixtureReply(const std::string& name) {
    std::ifstream file(orvi::test::SourceDir() + "/ui/results/testdata/" + name);
    std::stringstream text;
    text << file.rdbuf();
    std::string xml = text.str();
    // Cuts everything up to and including the first "?>", so each fixture file needs an XML
    // declaration.
    xml.erase(0, xml.find("?>") + 2);
    return CFakeReply::Text(CString::FromUtf8(xml).view());
  }

  // QApplication keeps references to the argument count and array, so these members stand before
  // it and outlive it.
  int m_argc = 1;
  char m_name[8] = "test";
  char* m_argv[1] = {m_name};
  QApplication m_app{m_argc, m_argv};
  orvi::test::TempFolder m_temp;
  ScopedFakeConnection m_fake;
  RecordedMessages m_messages;
  RecordingResultHost m_host;
  // Declared last because it is a widget that needs the application and holds on to the host; it
  // is therefore destroyed first.
  CSearchResultView3 m_view{m_host};
};
