// The power cut after each commit the reader is told of: FaultFileSystem::Crash() drops what was
// not synced, right after an import's FlushAll, a re-import's, a book's delete and its FlushAll,
// and a compaction's. The reader then starts again as the start-up does and finds what was
// reported committed: each book it listed, its chapter readable, and no book it dropped. Each
// flush is given the database number of the test, as every number flushes every database.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/error_log.h"
#include "common/scoped_lock.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "service/server/content_handler.h"

namespace orvi::test {
namespace {

// Book DOI to the title it was committed with.
using Books = std::map<CString, CString>;

class LocalPowerCutTest : public WithImportingLocalConnection, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    WithImportingLocalConnection::SetUp();
    RegisterContentHandler();
  }

  void Import(const CString& doi, const CString& title) {
    ImportBook(OneChapterBook(doi, title), kCacheKindContainer);
    m_now[doi] = title;
  }

  // FlushAll as the reader calls it, its outcome asked for.
  int Flush() { return m_connection->FlushAllWithStatus(GetParam()); }

  // Cuts the power and starts again; "" when every committed book is there with its title and
  // reads, and no other book of the DOIs ever imported is listed; else what is wrong.
  std::string CutPowerAndStart() REQUIRES(CBookStore::GetLock()) {
    m_fs.Crash();
    CErrorLog::ReleaseInstance();
    CErrorLog::GetInstance()->Open(u"/errors.log", CErrorLog::kFatal);
    if (!Restart()) return "the store does not open: " + GetLocalLibrary()->GetOpenFault().path.ToUtf8();
    for (const CString& doi : m_imported) {
      CString title;
      const BookState state = StateOfBook(doi, &title);
      const auto committed = m_now.find(doi);
      if (committed == m_now.end()) {
        if (state != BookState::kAbsent) return doi.ToUtf8() + " was dropped but is listed";
      } else if (state != BookState::kReadable) {
        return doi.ToUtf8() + (state == BookState::kAbsent ? " is gone" : " is listed but does not read");
      } else if (title != committed->second) {
        return doi.ToUtf8() + " has the title " + title.ToUtf8() + ", not " + committed->second.ToUtf8();
      }
    }
    return "";
  }

  Books m_now;  // what was reported committed
  const std::vector<CString> m_imported = {u"lunyu", u"mengzi", u"daxue", u"later"};
};

TEST_P(LocalPowerCutTest, WhatEachReportedCommitHoldsOutlivesAPowerCut) {
  CScopedLock hold(&CBookStore::GetLock());
  Import(u"lunyu", u"論語");
  ASSERT_EQ(Flush(), 0);
  EXPECT_EQ(CutPowerAndStart(), "") << "after the first import";

  Import(u"mengzi", u"孟子");
  Import(u"daxue", u"大學");
  ASSERT_EQ(Flush(), 0);
  EXPECT_EQ(CutPowerAndStart(), "") << "after two imports";

  Import(u"lunyu", u"論語集注");
  ASSERT_EQ(Flush(), 0);
  EXPECT_EQ(CutPowerAndStart(), "") << "after a re-import";

  ASSERT_EQ(LogInReader(), 11);
  ASSERT_EQ(m_connection->DropMetadata(u"mengzi"), 0);
  m_now.erase(u"mengzi");
  ASSERT_EQ(Flush(), 0);
  EXPECT_EQ(CutPowerAndStart(), "") << "after a delete";

  const int count = m_connection->BeginCompact();
  EXPECT_EQ(count, 2) << "the packages of the two books listed, and no other";
  for (int i = 0; i < count; ++i) ASSERT_EQ(m_connection->CompactStep(), 0) << i;
  ASSERT_EQ(Flush(), 0);
  EXPECT_EQ(CutPowerAndStart(), "") << "after a compaction";

  Import(u"later", u"後來");
  ASSERT_EQ(Flush(), 0);
  EXPECT_EQ(CutPowerAndStart(), "") << "after an import into the compacted store";
}

INSTANTIATE_TEST_SUITE_P(FlushNumbers, LocalPowerCutTest, ::testing::Values(1, -1, 0, 7),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param < 0 ? "Minus" + std::to_string(-info.param)
                                                 : "Database" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace orvi::test
