/*
 * Checks that schemes are found by plain and by column name, that failed loads register nothing,
 * and that id lists turn into names. The tests share the process's registry, so each one fills it
 * itself and drops it at the end.
 */
#include "storage/tables/classify_scheme_registry.h"

#include <gtest/gtest.h>

#include "storage/tables/classify_scheme_fixture_for_tests.h"

namespace orvi::test {
namespace {

class ClassifySchemeRegistry : public WithSchemeFiles {
 protected:
  void SetUp() override {
    WithSchemeFiles::SetUp();
    m_fs.PutFile("/store/c_pmwt.xml", PmwtFixtureBytes());
  }
  // The registry outlives a test object; without the release, schemes of one test would still be
  // found in the next.
  void TearDown() override {
    CClassifySchemeRegistry::ReleaseInstance();
    WithSchemeFiles::TearDown();
  }
  CClassifySchemeRegistry* Registry() { return CClassifySchemeRegistry::GetInstance(); }
};

TEST_F(ClassifySchemeRegistry, TheDefaultSchemeIsFoundByItsNameAndByItsColumnName) {
  EXPECT_TRUE(Registry()->LoadDefaultSchemes(u"/store\\"));
  const CClassifyScheme* scheme = Registry()->FindScheme(u"PMWT");
  ASSERT_NE(scheme, nullptr);
  EXPECT_EQ(scheme->GetFilePath(), u"/store\\c_pmwt.xml");
  EXPECT_EQ(scheme->GetHighestId(), 38);
  EXPECT_EQ(Registry()->FindScheme(u"classify_PMWT"), scheme);
  // "classify_" alone leaves an empty name to compare, while "Classify_PMWT" keeps its prefix,
  // since the prefix match heeds letter case too.
  for (const char16_t* other : {u"pmwt", u"classify_pmwt", u"Classify_PMWT", u"classifyPMWT", u"classify_", u""}) {
    EXPECT_EQ(Registry()->FindScheme(other), nullptr) << CString(other);
  }
  CClassifySchemeRegistry::ReleaseInstance();
  EXPECT_EQ(Registry()->FindScheme(u"PMWT"), nullptr);  // a new, empty registry
}

TEST_F(ClassifySchemeRegistry, SchemesThatDoNotLoadAreNotRegistered) {
  EXPECT_TRUE(Registry()->LoadDefaultSchemes(u"/elsewhere/"));
  EXPECT_EQ(Registry()->FindScheme(u"PMWT"), nullptr);
  PutScheme(u"<classify><item name='R' ID='1'>", u"/store/broken.xml");
  EXPECT_FALSE(Registry()->LoadScheme(u"PMWT", u"/store/broken.xml"));
  EXPECT_EQ(Registry()->FindScheme(u"PMWT"), nullptr);
  // The first scheme of a name is the one found.
  ASSERT_TRUE(Registry()->LoadScheme(u"PMWT", u"/store/c_pmwt.xml"));
  PutScheme(kSmallScheme, u"/store/small.xml");
  // This load succeeds as well, but the scheme stands behind the first "PMWT", so the highest id
  // found below stays 38, not 5.
  ASSERT_TRUE(Registry()->LoadScheme(u"PMWT", u"/store/small.xml"));
  ASSERT_TRUE(Registry()->LoadScheme(u"SMALL", u"/store/small.xml"));
  EXPECT_EQ(Registry()->FindScheme(u"PMWT")->GetHighestId(), 38);
  EXPECT_EQ(Registry()->FindScheme(u"classify_SMALL")->GetHighestId(), 5);
}

TEST_F(ClassifySchemeRegistry, IdListsBecomeNames) {
  ASSERT_TRUE(Registry()->LoadDefaultSchemes(u"/store"));
  // The pieces 2, 3, 9 and 4 give names in list order; "x" and the empty piece are not numbers,
  // and 999, -1 and 0 have no node.
  EXPECT_EQ(ClassifyIdsToNames(u"PMWT", u" 2, 3 ,x,\u30009\r\n, 999,,-1,0,4"), u"經部,史部,未分類,子部");
  EXPECT_EQ(ClassifyIdsToNames(u"classify_PMWT", u"34"), u"都會郡縣之屬");
  EXPECT_EQ(ClassifyIdsToNames(u"PMWT", u""), u"");
  EXPECT_EQ(ClassifyIdsToNames(u"OTHER", u"2,3"), u"");
}

}  // namespace
}  // namespace orvi::test
