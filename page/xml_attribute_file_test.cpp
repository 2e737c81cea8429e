/*
 * Checks attribute reads and writes by comparing whole files byte for byte, so encoding, line
 * endings and untouched content count as well as the value. The write tests work on copies in a
 * temporary folder, leaving the golden files alone; the last test uses a fault-injecting file
 * system to run out of space.
 */
#include "page/xml_attribute_file.h"

#include <gtest/gtest.h>

#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::ReadFileBytes;
using orvi::test::SourceDir;
using orvi::test::TempFolder;
using orvi::test::WriteFileBytes;

std::string Golden(const std::string& name) { return ReadFileBytes(SourceDir() + "/page/testdata/" + name); }

CString Path(const std::string& path) { return CString::FromUtf8(path); }

TEST(XmlAttributeFile, ReadCases) {
  TempFolder temp;
  // The layout element is never closed, so the file does not load and the read gives an empty
  // text, the same as for a missing file.
  ASSERT_TRUE(WriteFileBytes(temp.Join("bad.xml"), "<config><layout font='x'></config>"));
  const CString context = Path(SourceDir() + "/page/testdata/context.xml");
  EXPECT_EQ(ReadXmlFileAttribute(context, u"//config/layout", u"font"), u"Noto Serif CJK SC");
  EXPECT_EQ(ReadXmlFileAttribute(context, u"//items[@lang='950']", u"default"), u"5");
  EXPECT_EQ(ReadXmlFileAttribute(context, u"//config/layout", u"cjkb_font"), u"");
  EXPECT_EQ(ReadXmlFileAttribute(context, u"//config/none", u"font"), u"");
  EXPECT_EQ(ReadXmlFileAttribute(Path(temp.Join("bad.xml")), u"//config/layout", u"font"), u"");
  EXPECT_EQ(ReadXmlFileAttribute(Path(temp.Join("missing.xml")), u"//config", u"port"), u"");
}

// The golden pair: adding an attribute rewrites the file as the format page says, and
// every other byte survives.
TEST(XmlAttributeFile, WriteAddsTheAttributeAndKeepsTheRestByteForByte) {
  TempFolder temp;
  const std::string path = temp.Join("context.xml");
  ASSERT_TRUE(WriteFileBytes(path, Golden("context.xml")));
  EXPECT_EQ(WriteXmlFileAttribute(Path(path), u"//config/layout", u"cjkb_font", u"Noto Sans CJK SC"), 1);
  EXPECT_EQ(ReadFileBytes(path), Golden("context_written.xml"));
  // Setting a value it already has gives the same bytes again.
  EXPECT_EQ(WriteXmlFileAttribute(Path(path), u"//config/layout", u"font", u"Noto Serif CJK SC"), 1);
  // The second write loads the first one's UTF-16 output, so equal bytes also show that rewriting
  // adds no further mark, declaration or line ending.
  EXPECT_EQ(ReadFileBytes(path), Golden("context_written.xml"));
}

TEST(XmlAttributeFile, WriteEscapesTheValueAndConvertsAnUtf8FileToUtf16) {
  TempFolder temp;
  const std::string path = temp.Join("config.xml");
  ASSERT_TRUE(WriteFileBytes(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config port=\"1\"/>\n"));
  EXPECT_EQ(WriteXmlFileAttribute(Path(path), u"//config", u"UserName", u"a\"<&'b"), 1);
  // The old encoding declaration goes, line feeds become CR LF and a byte-order mark leads. The
  // apostrophe stays bare because the value stands in double quotes.
  const std::u16string expected =
      u"\uFEFF<?xml version=\"1.0\"?>\r\n<config port=\"1\" UserName=\"a&quot;&lt;&amp;'b\"/>\r\n";
  // UTF-16 text holds zero bytes, so the length is given explicitly, two bytes for each code unit.
  // The cast yields the file's byte order only on a little-endian host.
  EXPECT_EQ(ReadFileBytes(path), std::string(reinterpret_cast<const char*>(expected.data()), expected.size() * 2));
  EXPECT_EQ(ReadXmlFileAttribute(Path(path), u"//config", u"UserName"), u"a\"<&'b");
}

// Nothing to write to, or a write that fails: 0 and the same bytes as before.
TEST(XmlAttributeFile, RefusedWritesLeaveTheFileAlone) {
  TempFolder temp;
  const std::string path = temp.Join("context.xml");
  const std::string original = Golden("context.xml");
  ASSERT_TRUE(WriteFileBytes(path, original));
  ASSERT_TRUE(WriteFileBytes(temp.Join("bad.xml"), "<config>"));
  EXPECT_EQ(WriteXmlFileAttribute(Path(path), u"//config/none", u"font", u"x"), 0);
  EXPECT_EQ(WriteXmlFileAttribute(Path(path), u"//config/layout/@font", u"font", u"x"), 0);  // not an element
  EXPECT_EQ(WriteXmlFileAttribute(Path(path), u"//config/layout", u"1 bad", u"x"), 0);
  // The unclosed bracket makes this XPath invalid, which ends in 0 just as an empty selection
  // does.
  EXPECT_EQ(WriteXmlFileAttribute(Path(path), u"//config/layout[", u"font", u"x"), 0);
  EXPECT_EQ(ReadFileBytes(path), original);
  EXPECT_EQ(WriteXmlFileAttribute(Path(temp.Join("bad.xml")), u"//config", u"font", u"x"), 0);
  EXPECT_EQ(ReadFileBytes(temp.Join("bad.xml")), "<config>");
  EXPECT_EQ(WriteXmlFileAttribute(Path(temp.Join("missing.xml")), u"//config", u"font", u"x"), 0);
  // ReadFileBytes gives this text for a file it cannot read, so the refused write has not created
  // one.
  EXPECT_EQ(ReadFileBytes(temp.Join("missing.xml")), "(unreadable)");
}

class XmlAttributeFileFaults : public orvi::test::WithFaultFileSystem {};

TEST_F(XmlAttributeFileFaults, AFullDiskIsReportedAndTheOldFileKept) {
  const std::string original = Golden("context.xml");
  m_fs.PutFile("/u/context.xml", original);
  // Room for 100 more bytes is less than the rewritten document needs.
  m_fs.SetCapacity(m_fs.UsedBytes() + 100);
  EXPECT_EQ(WriteXmlFileAttribute(u"/u/context.xml", u"//config/layout", u"font", u"x"), 0);
  EXPECT_EQ(m_fs.GetFile("/u/context.xml"), original);
  // Just the folder and the old file are listed, so no temporary file is left behind.
  EXPECT_EQ(m_fs.ListTree(), (std::vector<std::string>{"/u/", "/u/context.xml"}));
}

}  // namespace
