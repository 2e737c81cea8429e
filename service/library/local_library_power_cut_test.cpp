// Power cuts after the local library's commits: books added and deleted, each step flushed as the
// reader's flush does (RebuildSortOrder, which ranks and flushes the database); then the machine
// loses what was not synced (FaultFileSystem::Crash) and the library starts again. Every commit
// that was reported must be there, and the library must go on taking books.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/library/global_id.h"
#include "service/library/library_fixture_for_tests.h"

namespace orvi::test {
namespace {

class LocalLibraryPowerCutTest : public WithLocalLibrary {
 protected:
  static TestBook BookOf(const CString& doi) {
    return TestBook{doi, u"經部/易類", u"書" + doi, {{u"c1", DocumentMarkup(u"學而時習之" + doi)}}};
  }

  // Cuts the power, then starts the library as the reader does.
  void CutPowerAndStart() REQUIRES(CBookStore::GetLock()) {
    m_fs.Crash();
    Library().CloseDatabases();
    // The cut closed the log's file.
    CErrorLog::ReleaseInstance();
    ASSERT_TRUE(CErrorLog::GetInstance()->Open(CString::FromUtf8(kLogPath), CErrorLog::kFatal));
    CBookStore::ReleaseInstance();
    ASSERT_EQ(Library().Open({kBase, {}, {}, {}, {}}, false), 1) << Logged();
  }

  // The DOIs of books the started library finds, with their chapter, among dois.
  static std::vector<CString> FoundBooks(const std::vector<CString>& dois) REQUIRES(CBookStore::GetLock()) {
    std::vector<CString> found;
    for (const CString& doi : dois) {
      if (IsValidGlobalId(Library().GetBookIdByDoi(doi)) && Library().ChapterExists(doi + u"/c1")) {
        found.push_back(doi);
      }
    }
    return found;
  }
};

TEST_F(LocalLibraryPowerCutTest, EveryReportedAddAndDeleteOutlivesAPowerCut) {
  CScopedLock hold(&CBookStore::GetLock());
  const std::vector<CString> dois = {u"10.1-LY", u"10.1-MZ", u"10.1-DX"};
  for (const CString& doi : {dois[0], dois[1]}) {
    SCOPED_TRACE(doi.ToUtf8());
    ASSERT_GE(AddTestBook(1, BookOf(doi)).bookId, 0);
    ASSERT_EQ(Library().RebuildSortOrder(1), 0) << Logged();
    CutPowerAndStart();
  }
  EXPECT_EQ(FoundBooks(dois), (std::vector<CString>{dois[0], dois[1]}));

  ASSERT_EQ(Library().DeleteBook(1, dois[0]), 0) << Logged();
  ASSERT_EQ(Library().RebuildSortOrder(1), 0) << Logged();
  CutPowerAndStart();
  EXPECT_EQ(FoundBooks(dois), std::vector<CString>{dois[1]});

  // What was never flushed goes with the power; the library takes the next book.
  ASSERT_GE(AddTestBook(1, BookOf(dois[2])).bookId, 0);
  CutPowerAndStart();
  EXPECT_EQ(FoundBooks(dois), std::vector<CString>{dois[1]});
  ASSERT_GE(AddTestBook(1, BookOf(dois[2])).bookId, 0);
  ASSERT_EQ(Library().RebuildSortOrder(1), 0) << Logged();
  CutPowerAndStart();
  EXPECT_EQ(FoundBooks(dois), (std::vector<CString>{dois[1], dois[2]}));
}

}  // namespace
}  // namespace orvi::test
