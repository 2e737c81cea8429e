/*
 * Puts list files into the fixture's file system, reads them with ReadDatabaseList and compares
 * whole entries, then checks the written texts unit by unit. Written texts are also read back,
 * which ties the writer's escaping to the reader.
 */
#include "service/library/database_list.h"

#include <gtest/gtest.h>

#include <string>

#include "common/xml_access.h"
#include "service/library/library_files_for_tests.h"
#include "tests/support/fault_file_system_fixture.h"

namespace {

class DatabaseListTest : public orvi::test::WithFaultFileSystem {
 protected:
  // Stores text as a UTF-16 file at the very path it then reads, so a test states only the list's
  // content.
  std::vector<CDatabaseInfo> Read(const CString& text) {
    m_fs.PutFile("/lib/storage/dbinfo.xml", orvi::test::Utf16TextFile(text));
    return ReadDatabaseList(u"/lib/storage/dbinfo.xml");
  }
};

TEST_F(DatabaseListTest, ItemsKeepFileOrderAndCountsAreNotRead) {
  // Item 1 lies inside another element and has no des: it is still found, after item 2, with an
  // empty des. The book_number 7 of item 2 must not reach its entry.
  const std::vector<CDatabaseInfo> entries = Read(
      u"<database><item id=\"2\" name=\"dbBook2\" des=\"二\" book_number=\"7\" />"
      u"<more><item id=\"1\" name=\"x\" /></more></database>");
  EXPECT_EQ(entries, (std::vector<CDatabaseInfo>{{2, u"dbBook2", u"二", 0, 0}, {1, u"x", u"", 0, 0}}));
}

TEST_F(DatabaseListTest, ItemsNamingNoDatabaseOrARepeatedOneAreLeftOut) {
  // The ids 50 and 49 stand on either side of the upper limit. Of the two items with id 3, the one
  // named first is kept.
  const std::vector<CDatabaseInfo> entries = Read(
      u"<database><item id=\"0\" /><item id=\"-1\" /><item id=\"50\" /><item name=\"none\" />"
      u"<item id=\"abc\" /><item id=\"49\" name=\"last\" /><item id=\"3\" name=\"first\" />"
      u"<item id=\"3\" name=\"again\" /></database>");
  EXPECT_EQ(entries, (std::vector<CDatabaseInfo>{{49, u"last", u"", 0, 0}, {3, u"first", u"", 0, 0}}));
}

TEST_F(DatabaseListTest, AMissingOrDamagedFileGivesAnEmptyList) {
  // This must run before the file is put, as it is the case of the missing file.
  EXPECT_TRUE(ReadDatabaseList(u"/lib/storage/dbinfo.xml").empty());
  EXPECT_TRUE(Read(u"<database><item id=\"1\" name=\"dbBook1\"").empty());
  // FF FE marks little-endian UTF-16, and the one byte after it is only half a unit.
  m_fs.PutFile("/lib/storage/dbinfo.xml", "\xff\xfe<");  // a torn write
  EXPECT_TRUE(ReadDatabaseList(u"/lib/storage/dbinfo.xml").empty());
}

TEST_F(DatabaseListTest, ListTextHasFixedAttributeOrderAndEscapedValues) {
  // Id 2 stands before id 1 to show that the writer keeps the given order.
  const std::vector<CDatabaseInfo> entries = {{2, u"dbBook2", u"", 5, 9}, {1, u"dbBook1", u"a&b \"c\" <d> 'e'", 0, 0}};
  const CString text = DatabaseListXml(entries);
  EXPECT_EQ(text, CString(u"<database>"
                          u"<item id=\"2\" name=\"dbBook2\" des=\"\" book_number=\"5\" chapter_number=\"9\" />"
                          u"<item id=\"1\" name=\"dbBook1\" des=\"a&amp;b &quot;c&quot; &lt;d&gt; &apos;e&apos;\" "
                          u"book_number=\"0\" chapter_number=\"0\" />"
                          u"</database>"));
  // What the administration writes back reads as the same list, counts aside.
  EXPECT_EQ(Read(text),
            (std::vector<CDatabaseInfo>{{2, u"dbBook2", u"", 0, 0}, {1, u"dbBook1", entries[1].des, 0, 0}}));
  EXPECT_EQ(DatabaseListXml({}), CString(u"<database></database>"));
}

TEST_F(DatabaseListTest, TheFirstItemComesBeforeTheListedOnes) {
  EXPECT_EQ(DatabaseListFileWithFirst({}),
            CString(u"<database><item id=\"1\" name=\"dbBook1\" des=\"基本庫\" /></database>"));
  EXPECT_EQ(Read(DatabaseListFileWithFirst({{3, u"dbBook3", u"&", 4, 4}})),
            (std::vector<CDatabaseInfo>{{1, u"dbBook1", u"基本庫", 0, 0}, {3, u"dbBook3", u"&", 0, 0}}));
}

}  // namespace
