/*
 * Checks the path resolver against a test file tree with folders that differ only in letter case,
 * covering exact matches, matches ignoring case and missing names.
 */
#include "service/library/store_path_case.h"

#include <gtest/gtest.h>

#include "tests/support/fault_file_system_fixture.h"

namespace {

class StorePathCaseTest : public orvi::test::WithFaultFileSystem {};

TEST_F(StorePathCaseTest, EachComponentIsTakenAsWrittenElseIgnoringCase) {
  m_fs.PutFile("/s/storage/dbinfo.xml", "");
  m_fs.PutFile("/s/Storage/dbinfo.xml", "");
  m_fs.PutFile("/s/storage/DbBook1/DBBOOK1.STORAGE", "");
  m_fs.PutFile("/s/storage/DBBOOK1/x", "");
  m_fs.PutFile("/w/STORAGE/DbInfo.Xml", "");
  struct Case {
    const char16_t* base;
    const char16_t* relative;
    const char16_t* path;
  };
  // In the third case no folder is spelled dbBook1. DBBOOK1 sorts before DbBook1 because 'B' is
  // below 'b', and that choice is final: DBBOOK1 holds no dbBook1.storage, so the name stays as
  // written although DbBook1 has a match.
  const Case cases[] = {
      {u"/s", u"storage/dbinfo.xml", u"/s/storage/dbinfo.xml"},  // as written, though "Storage" exists
      {u"/w/", u"storage/dbinfo.xml", u"/w/STORAGE/DbInfo.Xml"},
      {u"/s", u"storage/dbBook1/dbBook1.storage", u"/s/storage/DBBOOK1/dbBook1.storage"},  // the first listed
      {u"/s", u"storage/dbBook2/package/P_0000002a.pkg", u"/s/storage/dbBook2/package/P_0000002a.pkg"},
      {u"/w", u"STORAGE/", u"/w/STORAGE"},
      {u"", u"storage/dbinfo.xml", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveStorePath(c.base, c.relative), CString(c.path)) << CString(c.relative);
}

}  // namespace
