/*
 * Checks the reading of a mapping file and the lookup in its entries, using a sample file and then
 * missing and damaged ones placed on the fixture's file system.
 */
#include "service/library/book_file_mapping.h"

#include <gtest/gtest.h>

#include <string>

#include "service/library/library_files_for_tests.h"
#include "tests/support/fault_file_system_fixture.h"

namespace {

class BookFileMappingTest : public orvi::test::WithFaultFileSystem {};

TEST_F(BookFileMappingTest, EveryBookElementIsAnEntryAndDiskIgnoresCase) {
  m_fs.PutFile("/lib/mapping.xml", orvi::test::LibraryGolden("mapping_sample.xml"));
  const std::vector<CMappingEntry> entries = ReadBookFileMapping(u"/lib/mapping.xml");
  // The whole list is compared, so order counts too: the id 10.9999/A comes first and last with
  // different files, and both entries must stay.
  EXPECT_EQ(entries, (std::vector<CMappingEntry>{{u"10.9999/A", u"books/a.okb", 1},
                                                 {u"10.9999/B", u"books/b.okb", 1},
                                                 {u"10.9999/C", u"books/c.okb", 2},
                                                 {u"10.9999/D", u"d & e.okb", 2},
                                                 {u"10.9999/A", u"books/a2.okb", 1}}));

  EXPECT_EQ(FindMappingEntry(entries, u"10.9999/A"), entries[0]);  // the first of two
  EXPECT_EQ(FindMappingEntry(entries, u"10.9999/D"), entries[3]);
  EXPECT_EQ(FindMappingEntry(entries, u"10.9999/a"), CMappingEntry{});  // ids keep their case
  EXPECT_EQ(FindMappingEntry(entries, u""), CMappingEntry{});
}

TEST_F(BookFileMappingTest, AMissingOrDamagedFileGivesAnEmptyList) {
  // No file has been put there yet, so this is the missing case.
  EXPECT_TRUE(ReadBookFileMapping(u"/lib/mapping.xml").empty());
  // A UTF-16LE byte-order mark followed by one byte, which is only half a unit.
  m_fs.PutFile("/lib/mapping.xml", "\xff\xfe<");  // a torn write
  EXPECT_TRUE(ReadBookFileMapping(u"/lib/mapping.xml").empty());
  EXPECT_TRUE(ReadBookFileMapping(u"").empty());
}

}  // namespace
