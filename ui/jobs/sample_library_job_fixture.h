// The jobs on the real offline stack: the sample library made by the set-up from the committed
// excerpt of chinese-poetry (tests/fixtures/chinese_poetry/), all on the file layer's fault
// double, then the offline start on it and the log-in with the account the set-up wrote, as the
// reader does. The per-user folder is "/home/Dorat_OrviReader/", the store "/data/", new e-books
// go into "/upload/".
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "common/xml_access.h"
#include "platform/file_system.h"
#include "service/client/product_identity.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "service/local/local_start.h"
#include "service/local/offline_account.h"
#include "service/server/account_password.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "tools/sample_library/sample_library.h"
#include "ui/app/reader_app.h"
#include "ui/jobs/job_test_fixture.h"
#include "ui/jobs/ui_texts_in_fault_fs.h"
#include "ui/platform/ui_text.h"
#include "ui/results/result_requests.h"
#include "ui/search/search_condition.h"

class SampleLibraryJobTest : public JobTest {
 protected:
  void SetUp() override {
    SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    m_texts = UiTextsInFaultFs(m_fs);
    const std::filesystem::path package = orvi::test::SourceDir() + "/tests/fixtures/chinese_poetry";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(package)) {
      if (!entry.is_regular_file()) continue;
      const std::string bytes = orvi::test::ReadAll(orvi::GetPosixFileSystem(), entry.path().string());
      m_fs.PutFile("/package/" + std::filesystem::relative(entry.path(), package).string(), bytes);
    }
    m_fs.PutFolder("/program/xslt");
    m_fs.PutFolder("/upload");
    m_fs.PutFolder(kProfileFolder);
    const CSampleLibraryFolders folders{u"/package/", u"/data/", CString::FromUtf8(kProfileFolder), u"/program/"};
    CSampleLibraryReport report;
    CString problem;
    ASSERT_EQ(BuildSampleLibrary(folders, &report, &problem), 0) << problem.ToUtf8();
    ASSERT_EQ(report.booksImported, 3);
    orvi::test::ClearOfflineStart();
    SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);

    CLocalConnectionSettings settings;
    ASSERT_EQ(StartLocalConnection(folders.profileFolder, folders.programFolder, folders.dataFolder, settings,
                                   &m_connection, &problem),
              0)
        << problem.ToUtf8();
    COfflineAccount account;
    ASSERT_EQ(LoadOfflineAccount(folders.profileFolder, &account), 0);
    int length = 0;
    CString token;
    ASSERT_GT(m_connection->Login(account.name, account.password, kProductId, m_connection->GetSessionNumber(),
                                  kLocalAccountGroup, kClientVersion, length, token, CString()),
              0);
  }
  void TearDown() override {
    m_connection.reset();
    orvi::test::ClearOfflineStart();
  }

  // The books whose chapters a full-text search for the keyword finds, as the result view asks.
  static std::set<CString> BooksFoundByFullText(const CString& keyword) {
    CSearchCondition condition;
    condition.m_keyword = keyword;
    CResultQuery query;
    query.expr2 = condition.BuildFulltextExpression();
    query.scheme = u"PMWT";
    query.version = u"0";
    const std::optional<CResultRequest> request = SearchResultsRequest(query);
    CString reply;
    EXPECT_EQ(CDataSource::Request(request->text, reply), 0);
    std::set<CString> books;
    const CXmlDocumentPtr page = LoadXmlString(reply.view());
    EXPECT_TRUE(page) << reply.ToUtf8();
    if (!page) return books;
    for (const CXmlNode& chapter : page->SelectNodes(u"//section")) {
      const CString doi = chapter.GetAttribute(u"DOI");
      books.insert(doi.Left(doi.Find(u'/')));
    }
    return books;
  }

  static constexpr char kProfileFolder[] = "/home/Dorat_OrviReader/";

  orvi::test::FaultFileSystem m_fs;
  orvi::ScopedFileSystem m_scope{m_fs};
  orvi::test::ScopedVariable m_home{"USERPROFILE", "/home"};
  CUiTexts m_texts{u"", 936};
  std::unique_ptr<CLocalConnection> m_connection;
};
