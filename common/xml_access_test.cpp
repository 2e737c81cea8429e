/*
 * Checks the XML helpers against small texts written in place and the reader.xml fixture. Loading
 * is tested for what it refuses and for kept white space, the attribute readers through tables of
 * odd values. The GetUiText tests follow its kept documents through edits, a broken file, deletion
 * and parallel calls; that store lasts for the whole process, so the tests that change a file use
 * paths of their own.
 */
#include "common/xml_access.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "platform/file_system.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

CString ReaderXml() { return CString::FromUtf8(orvi::test::SourceDir() + "/common/testdata/reader.xml"); }

// The helper returns void because ASSERT_TRUE needs it; a failure ends only the helper, and the
// calling test goes on.
void WriteText(const std::string& path, std::string_view text) { ASSERT_TRUE(orvi::test::WriteFileBytes(path, text)); }

TEST(XmlAccess, LoadXmlFileCases) {
  orvi::test::TempFolder temp;
  WriteText(temp.Join("bad.xml"), "<a><b></a>");
  // The capture spans the three failing loads, to show that a parse error prints nothing.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(LoadXmlFile(u""));
  EXPECT_FALSE(LoadXmlFile(CString::FromUtf8(temp.Join("missing.xml"))));
  EXPECT_FALSE(LoadXmlFile(CString::FromUtf8(temp.Join("bad.xml"))));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  CXmlDocumentPtr doc = LoadXmlFile(ReaderXml());
  ASSERT_TRUE(doc);
  // White space is kept, as the system's documents are loaded.
  EXPECT_EQ(doc->SelectSingleNode(u"//item[@id='1000006']/lang").GetText(), u" 關聯 ");
  // White space between the elements counts as child nodes of its own.
  EXPECT_GT(doc->GetDocumentElement().GetChildNodes().size(), 3u);
}

TEST(XmlAccess, LoadXmlStringCases) {
  EXPECT_FALSE(LoadXmlString(static_cast<const char16_t*>(nullptr)));
  EXPECT_FALSE(LoadXmlString(u""));
  EXPECT_FALSE(LoadXmlString(u"<a>"));
  CXmlDocumentPtr doc = LoadXmlString(u"<?xml version=\"1.0\" encoding=\"utf-16\"?><a> <b/></a>");
  ASSERT_TRUE(doc);
  // The blank before b is one child, b the other.
  EXPECT_EQ(doc->GetDocumentElement().GetChildNodes().size(), 2u);
  EXPECT_TRUE(LoadXmlString(CString(u"<markers maxid='1'></markers>")));
}

TEST(XmlAccess, SelectNodeTextTrimsTheSystemWhiteSpace) {
  CXmlDocumentPtr doc = LoadXmlString(u"<r><a>  abc \r\n</a><b>\t\u3000x y\u3000</b><c><d> 1</d><d>2 </d></c></r>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(SelectNodeText(doc->GetDocumentNode(), u"//a"), u"abc");
  EXPECT_EQ(SelectNodeText(doc->GetDocumentNode(), u"//b"), u"x y");
  EXPECT_EQ(SelectNodeText(doc->GetDocumentNode(), u"//c"), u"12");  // descendants' text joined
  // Two d elements match; only the first, " 1", is taken and then trimmed.
  EXPECT_EQ(SelectNodeText(doc->GetDocumentElement(), u"c/d"), u"1");
  EXPECT_EQ(SelectNodeText(doc->GetDocumentNode(), u"//none"), u"");
  // The comparison sees the untrimmed node text, so the variable needs its trailing blank; only
  // the result is trimmed.
  EXPECT_EQ(SelectNodeText(doc->GetDocumentNode(), u"//d[.=$v]", {{u"v", u"2 "}}), u"2");
  EXPECT_EQ(SelectNodeText(CXmlNode(), u"//a"), u"");
}

TEST(XmlAccess, GetXmlAttrIntReadsLeadingDigits) {
  CXmlDocumentPtr doc = LoadXmlString(u"<e a='12px' b='px' c='' d=' -7' e='+3' f='99999999999' g='0x10' h='1.9'/>");
  ASSERT_TRUE(doc);
  const CXmlNode e = doc->GetDocumentElement();
  // Reading stops at the first character that is no digit: "0x10" gives 0 and "1.9" gives 1. The
  // value too large for an int saturates.
  const struct {
    const char16_t* name;
    int value;
  } cases[] = {{u"a", 12},      {u"b", 0}, {u"c", 0}, {u"d", -7},     {u"e", 3},
               {u"f", INT_MAX}, {u"g", 0}, {u"h", 1}, {u"missing", 0}};
  for (const auto& c : cases) EXPECT_EQ(GetXmlAttrInt(e, c.name), c.value) << CString(c.name);
  EXPECT_EQ(GetXmlAttrInt(CXmlNode(), u"a"), 0);
  EXPECT_EQ(GetXmlAttrInt(e, nullptr), 0);
}

TEST(XmlAccess, GetXmlAttrRectReadsFourNumbers) {
  CXmlDocumentPtr doc =
      LoadXmlString(u"<e a='1,2,3' b='1,2,3,4' c='' d='x,2,3,4' e='-1,-2,30,40px' f='1, 2 ,3,4' g='5'/>");
  ASSERT_TRUE(doc);
  const CXmlNode e = doc->GetDocumentElement();
  // In d the first number fails, so the good ones behind it are never reached. In f the blank
  // before 2 is skipped, but the blank after it is not the comma the format wants, so the last two
  // stay 0.
  const struct {
    const char16_t* name;
    RECT rect;
  } cases[] = {{u"a", {1, 2, 3, 0}},     {u"b", {1, 2, 3, 4}}, {u"c", {0, 0, 0, 0}}, {u"d", {0, 0, 0, 0}},
               {u"e", {-1, -2, 30, 40}}, {u"f", {1, 2, 0, 0}}, {u"g", {5, 0, 0, 0}}, {u"missing", {0, 0, 0, 0}}};
  for (const auto& c : cases) EXPECT_EQ(GetXmlAttrRect(e, c.name), c.rect) << CString(c.name);
  EXPECT_EQ(GetXmlAttrRect(CXmlNode(), u"a"), RECT{});
}

TEST(XmlAccess, GetUiTextExactCodePageOnly) {
  EXPECT_EQ(GetUiText(ReaderXml(), u"reader", u"1000", 936), u"打开");
  EXPECT_EQ(GetUiText(ReaderXml(), u"reader", u"1000", 950), u"打開");
  // No fallback inside: the caller asks again with 950.
  EXPECT_EQ(GetUiText(ReaderXml(), u"reader", u"1000006", 936), u"");
  EXPECT_EQ(GetUiText(ReaderXml(), u"reader", u"1000006", 950), u" 關聯 ");  // untrimmed
  EXPECT_EQ(GetUiText(ReaderXml(), u"reader", u"1000", 0), u"");
  EXPECT_EQ(GetUiText(u"", u"reader", u"1000", 936), u"");
}

TEST(XmlAccess, GetUiTextIdsAreData) {
  testing::internal::CaptureStderr();
  // The apostrophe would end a quoted literal if the id were pasted into the XPath.
  EXPECT_EQ(GetUiText(ReaderXml(), u"reader", u"Don't save", 936), u"不保存");
  // Pasted in, this id would make the condition true for each item, and the next one would select
  // any lang with code page 936. As variables they are compared as whole strings and match
  // nothing.
  EXPECT_EQ(GetUiText(ReaderXml(), u"reader", u"x' or '1'='1", 936), u"");
  EXPECT_EQ(GetUiText(ReaderXml(), u"reader", u"']/lang | //lang[@cp='936", 936), u"");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(XmlAccess, GetUiTextReadsTheFileAgainWhenItChanges) {
  orvi::test::TempFolder temp;
  const std::string path = temp.Join("reader.xml");
  const CString file = CString::FromUtf8(path);
  WriteText(path, "<items><item id='k'><lang cp='936'>one</lang></item></items>");
  EXPECT_EQ(GetUiText(file, u"", u"k", 936), u"one");
  // "second" is longer than "one", so the size differs even if both writes get the same
  // modification time.
  WriteText(path, "<items><item id='k'><lang cp='936'>second</lang></item></items>");
  EXPECT_EQ(GetUiText(file, u"", u"k", 936), u"second");
  WriteText(path, "<items><item id='k'>");  // broken: nothing, and no stale answer
  EXPECT_EQ(GetUiText(file, u"", u"k", 936), u"");
  ASSERT_TRUE(orvi::GetFileSystem().Delete(path));
  EXPECT_EQ(GetUiText(file, u"", u"k", 936), u"");
  // The failed lookup after the deletion has dropped the entry, so this file is parsed afresh.
  WriteText(path, "<items><item id='k'><lang cp='936'>back</lang></item></items>");
  EXPECT_EQ(GetUiText(file, u"", u"k", 936), u"back");
}

class XmlAccessOnFakeDisk : public orvi::test::WithFaultFileSystem {};

TEST_F(XmlAccessOnFakeDisk, GetUiTextSeesASameSizeChange) {
  m_fs.PutFile("/etc/reader.xml", "<items><item id='k'><lang cp='936'>aaa</lang></item></items>");
  EXPECT_EQ(GetUiText(u"/etc/reader.xml", u"", u"k", 936), u"aaa");
  // Counted after the first lookup, which had to open the file; an unchanged count then proves
  // that the second did not.
  const int64_t opens = m_fs.CallCount(orvi::test::FsCall::kOpen);
  EXPECT_EQ(GetUiText(u"/etc/reader.xml", u"", u"k", 936), u"aaa");
  EXPECT_EQ(m_fs.CallCount(orvi::test::FsCall::kOpen), opens);  // answered from the kept document
  // Same length as before, so only the modification time can tell the two contents apart.
  m_fs.PutFile("/etc/reader.xml", "<items><item id='k'><lang cp='936'>bbb</lang></item></items>");
  EXPECT_EQ(GetUiText(u"/etc/reader.xml", u"", u"k", 936), u"bbb");
}

TEST(XmlAccessConcurrency, GetUiTextFromManyThreads) {
  std::vector<std::thread> threads;
  // Each thread adds only to its own element, so the counts need no lock; they are read after the
  // joins.
  std::vector<int> good(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // Odd rounds ask for 936 and even ones for 950, so the threads keep asking for different
        // texts from the one kept document.
        if (GetUiText(ReaderXml(), u"", u"1000", i % 2 ? 936 : 950) == (i % 2 ? u"打开" : u"打開")) ++good[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good, std::vector<int>(4, 50));
}

}  // namespace
