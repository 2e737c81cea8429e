/*
 * Checks the texts a classification scheme writes, comparing them exactly and reading them back
 * through a second scheme. The save tests use the simulated file system m_fs, which can make a
 * chosen call fail; the escaping test uses a real folder, because xmllint has to open its files.
 * The count tests load kSmallScheme: R (1) holds A (2) with B (3), and S (4) with T (5). Those ids
 * are dense, so a position in a count list is a node id, and entry 0 belongs to no node.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/xml_access.h"
#include "platform/utf.h"
#include "storage/tables/classify_scheme.h"
#include "storage/tables/classify_scheme_fixture_for_tests.h"

namespace orvi::test {
namespace {

// Spelled out a second time, so that a change to the head in the writer makes these tests fail.
constexpr std::u16string_view kHead = u"<?xml version=\"1.0\" encoding=\"utf-16\" ?>\r\n<data>\r\n";

// Names that XML attributes cannot hold as they are, as they read back from a file.
constexpr std::u16string_view kAwkwardNames[] = {u"a&b", u"<c>", u"d'e\"f", u"&amp;", u"tab\there"};

// True when xmllint accepts the file as well-formed.
bool XmllintAccepts(const std::string& path) {
  // The exit status is 0 only when xmllint ran and accepted the file, so a machine without the
  // program fails the tests rather than passing them.
  return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
}

using ClassifySchemeFile = WithSchemeFiles;

TEST_F(ClassifySchemeFile, SavedTextHasTheFileFormAndReloadsTheSame) {
  CClassifyScheme scheme;
  LoadScheme(&scheme, kSmallScheme);
  // Paths start below the root, so R is not named. S and T exist already; only U is new and takes
  // the id after 5.
  ASSERT_EQ(scheme.AddPath(u"S/T/U"), 6);
  ASSERT_TRUE(scheme.Save());
  EXPECT_FALSE(scheme.IsDirty());
  // A leaf ends with a line break but a closing item tag does not, so S follows the end of A on
  // the same line.
  const std::u16string text =
      u"<classify unclassify='7'><item name='R' ID='1'  >\r\n"
      u"<item name='A' ID='2'  >\r\n<item name='B' ID='3'  />\r\n</item>"
      u"<item name='S' ID='4'  >\r\n<item name='T' ID='5'  >\r\n<item name='U' ID='6'  />\r\n</item></item>"
      u"</item></classify>";
  EXPECT_EQ(m_fs.GetFile("/store/c_pmwt.xml"), UnicodeFileBytes(text));

  CClassifyScheme again;
  ASSERT_TRUE(again.Load(CString(kPath), u"PMWT"));
  EXPECT_EQ(again.ToXml().str(), text);
  EXPECT_EQ(again.GetUnclassifiedId(), 7);
  // The unclassified id 7 has no node and does not raise the highest id.
  EXPECT_EQ(again.GetHighestId(), 6);
  EXPECT_EQ(again.FindNodeByPath(u"S/T/U"), 6);
  EXPECT_EQ(again.GetNode(6)->GetParentId(), 5);
}

TEST_F(ClassifySchemeFile, ACleanSchemeWritesNothing) {
  CClassifyScheme scheme;
  m_fs.PutFile("/store/c_pmwt.xml", PmwtFixtureBytes());
  ASSERT_TRUE(scheme.Load(CString(kPath), u"PMWT"));
  // Taken after Load, which has to open the file itself; only calls made by Save may then show up
  // as a difference.
  const int64_t writes = m_fs.CallCount(FsCall::kWrite);
  const int64_t opens = m_fs.CallCount(FsCall::kOpen);
  EXPECT_TRUE(scheme.Save());
  EXPECT_EQ(m_fs.CallCount(FsCall::kWrite), writes);
  EXPECT_EQ(m_fs.CallCount(FsCall::kOpen), opens);
  EXPECT_EQ(scheme.FindNodeByPath(u"集部/詞曲類"), 28);  // a lookup does not dirty it either
  EXPECT_FALSE(scheme.IsDirty());
}

TEST_F(ClassifySchemeFile, AFailedSaveKeepsTheOldFileAndTheSchemeDirty) {
  const NamedFault faults[] = {
      {"write fails", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kWrite, 1, EIO); }},
      {"sync fails", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kSync, 1, EIO); }},
      {"rename fails", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kRename, 1, EACCES); }},
      {"disk full", [](FaultFileSystem& fs) { fs.SetCapacity(fs.UsedBytes() + 400); }},
  };
  for (const NamedFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    m_fs.Heal();
    m_fs.PutFile("/store/c_pmwt.xml", PmwtFixtureBytes());
    CClassifyScheme scheme;
    ASSERT_TRUE(scheme.Load(CString(kPath), u"PMWT"));
    ASSERT_EQ(scheme.AddPath(u"集部/詞曲類/散曲之屬"), 39);
    // Armed only now, so that the fault meets Save and not the loading or the new path before it.
    fault.arm(m_fs);
    EXPECT_FALSE(scheme.Save());
    EXPECT_TRUE(scheme.IsDirty());
    EXPECT_EQ(m_fs.GetFile("/store/c_pmwt.xml"), PmwtFixtureBytes());
    // The full listing shows that a failed save leaves no partly written file beside the old one.
    EXPECT_EQ(m_fs.ListTree(), std::vector<std::string>({"/log/", "/log/error.log", "/store/", "/store/c_pmwt.xml"}));
    EXPECT_NE(Logged().find("分类方案不能保存--"), std::string::npos) << Logged();

    m_fs.Heal();
    // The retry depends on the scheme having stayed dirty: a clean scheme's Save returns true
    // without writing, and the new node would be missing below.
    ASSERT_TRUE(scheme.Save());
    CClassifyScheme saved;
    ASSERT_TRUE(saved.Load(CString(kPath), u"PMWT"));
    EXPECT_EQ(saved.FindNodeByPath(u"集部/詞曲類/散曲之屬"), 39);
  }
}

TEST(ClassifySchemeEscaping, AwkwardNamesSurviveTheFileAndTheCountDocuments) {
  TempFolder folder;
  const std::string path = folder.Join("c_pmwt.xml");
  // A file as another writer may have left it: names with entity and character references.
  ASSERT_TRUE(WriteFileBytes(path, UnicodeFileBytes(u"<classify unclassify='0'><item name='R&amp;&lt;' ID='1'>"
                                                    u"<item name='x&apos;y&quot;z' ID='2'/></item></classify>")));
  CClassifyScheme scheme;
  ASSERT_TRUE(scheme.Load(CString::FromUtf8(path), u"PMWT"));
  EXPECT_EQ(scheme.GetNodeName(1), u"R&<");
  EXPECT_EQ(scheme.GetNodeName(2), u"x'y\"z");
  std::vector<int32_t> ids;
  for (const std::u16string_view name : kAwkwardNames) ids.push_back(scheme.AddPath(name));
  ASSERT_TRUE(scheme.Save());
  EXPECT_TRUE(XmllintAccepts(path));

  CClassifyScheme again;
  ASSERT_TRUE(again.Load(CString::FromUtf8(path), u"PMWT"));
  EXPECT_EQ(again.ToXml(), scheme.ToXml());
  EXPECT_EQ(again.GetNodeName(1), u"R&<");
  EXPECT_EQ(again.GetNodeName(2), u"x'y\"z");
  // AddPath turns the straight quotes of a new name into typographic ones. Names that came from a
  // file keep theirs, as node 2 shows after the same save and reload.
  EXPECT_EQ(again.GetNodeName(ids[2]), u"d\u2019e\u201Df");
  EXPECT_EQ(again.GetNodeName(ids[4]), u"tab\there");
  // The lookup takes the name as it was first given, so the straight quotes of the third name must
  // still find the node stored with typographic ones.
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(again.FindNodeByPath(kAwkwardNames[i]), ids[i]);

  // One entry for each id from 0 to the highest, all with count 1, so that no node is left out and
  // every awkward name reaches the documents.
  std::vector<int32_t> counts(static_cast<size_t>(again.GetHighestId()) + 1, 1);
  std::vector<CHitCount> pairs(counts.size(), CHitCount{1, 2});
  const CString documents[] = {again.TreeXml(u"<result/>"), again.TreeXmlWithCounts(counts, u""),
                               again.TreeXmlWithCountPairs(pairs, u"")};
  for (const CString& document : documents) {
    ASSERT_TRUE(WriteFileBytes(folder.Join("count.xml"), UnicodeFileBytes(document)));
    EXPECT_TRUE(XmllintAccepts(folder.Join("count.xml"))) << document;
    const CXmlDocumentPtr parsed = LoadXmlString(document.view());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->SelectSingleNode(u"/data/item").GetAttribute(u"name"), u"R&<");
  }
}

using ClassifyCountDocuments = WithSchemeFiles;

TEST_F(ClassifyCountDocuments, TheTreeDocumentHoldsEveryNode) {
  CClassifyScheme scheme;
  LoadScheme(&scheme, kSmallScheme);
  EXPECT_EQ(scheme.TreeXml(u"<result n='1'/>").str(),
            std::u16string(kHead) +
                u"<item name='R' ID='1'  >\r\n<item name='A' ID='2'  >\r\n<item name='B' ID='3'  />\r\n</item>"
                u"<item name='S' ID='4'  >\r\n<item name='T' ID='5'  />\r\n</item></item>"
                u"<result n='1'/></data>\r\n");
  // Without a root the document still has its head, the extra text and its tail.
  EXPECT_EQ(CClassifyScheme().TreeXml(u"x").str(), std::u16string(kHead) + u"x</data>\r\n");
}

TEST_F(ClassifyCountDocuments, CountsRollUpAndEmptyBranchesAreLeftOut) {
  CClassifyScheme scheme;
  LoadScheme(&scheme, kSmallScheme);
  // Each node shows its own count plus those of its children. In the second case B is 3, A is 2 +
  // 3 = 5, S is 0 + 4 = 4 and R is 1 + 5 + 4 = 10.
  const struct {
    const char* what;
    std::vector<int32_t> counts;
    std::u16string tree;
  } cases[] = {
      {"three rows under B",
       {0, 0, 0, 3, 0, 0},
       u"<item name='R' ID='1' number='3' >\r\n<item name='A' ID='2' number='3' >\r\n"
       u"<item name='B' ID='3' number='3' />\r\n</item></item>"},
      {"rows on a parent and a child",
       {0, 1, 2, 3, 0, 4},
       u"<item name='R' ID='1' number='10' >\r\n<item name='A' ID='2' number='5' >\r\n"
       u"<item name='B' ID='3' number='3' />\r\n</item><item name='S' ID='4' number='4' >\r\n"
       u"<item name='T' ID='5' number='4' />\r\n</item></item>"},
      {"no rows: the root alone, in the form with children",
       {0, 0, 0, 0, 0, 0},
       u"<item name='R' ID='1' number='0' >\r\n</item>"},
      {"a short list counts the ids past it as 0",
       {0, 0, 0, 2},
       u"<item name='R' ID='1' number='2' >\r\n<item name='A' ID='2' number='2' >\r\n"
       u"<item name='B' ID='3' number='2' />\r\n</item></item>"},
      {"an empty list", {}, u"<item name='R' ID='1' number='0' >\r\n</item>"},
      {"entries past the highest id are not read",
       {0, 0, 0, 0, 0, 1, 50},
       u"<item name='R' ID='1' number='1' >\r\n<item name='S' ID='4' number='1' >\r\n"
       u"<item name='T' ID='5' number='1' />\r\n</item></item>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scheme.TreeXmlWithCounts(c.counts, u"<r/>").str(), std::u16string(kHead) + c.tree + u"<r/></data>\r\n")
        << c.what;
  }
}

TEST_F(ClassifyCountDocuments, PairsRollUpCountAndSumAndTheCountDecides) {
  CClassifyScheme scheme;
  LoadScheme(&scheme, kSmallScheme);
  // S has count 0 and sum 7 of its own. It stays because T brings its count to 1, and its sum
  // becomes 7 + 5 = 12; R gets 2 + 0 + 1 = 3 and 10 + 7 + 5 = 22.
  const std::vector<CHitCount> pairs{{0, 0}, {0, 0}, {0, 0}, {2, 10}, {0, 7}, {1, 5}};
  EXPECT_EQ(scheme.TreeXmlWithCountPairs(pairs, u"").str(),
            std::u16string(kHead) +
                u"<item name='R' ID='1' number='3/22' >\r\n<item name='A' ID='2' number='2/10' >\r\n"
                u"<item name='B' ID='3' number='2/10' />\r\n</item><item name='S' ID='4' number='1/12' >\r\n"
                u"<item name='T' ID='5' number='1/5' />\r\n</item></item></data>\r\n");
  // Sums past 32 bits are written exactly.
  const std::vector<CHitCount> large{{0, 0}, {0, 0}, {1, INT32_MAX}, {1, INT32_MAX}};
  // A and B each carry 2147483647, which add up to 4294967294 at A.
  EXPECT_NE(scheme.TreeXmlWithCountPairs(large, u"").Find(u"number='2/4294967294'"), -1);
}

TEST_F(ClassifyCountDocuments, ARootOfIdZeroTakesTheCountAtZero) {
  CClassifyScheme scheme;
  LoadScheme(&scheme, u"<classify unclassify='0'><item name='R' ID='0'><item name='A' ID='1'/></item></classify>");
  // Id 0 is a real node here, so the root takes entry 0; A at entry 1 has count 0 and is left out.
  EXPECT_EQ(scheme.TreeXmlWithCounts(std::vector<int32_t>{4, 0}, u"").str(),
            std::u16string(kHead) + u"<item name='R' ID='0' number='4' >\r\n</item></data>\r\n");
}

}  // namespace
}  // namespace orvi::test
