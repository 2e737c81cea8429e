// The sort, key-sort and hash-sort index streams of the golden scenario (testdata/README.md),
// rebuilt through the tables and compared byte for byte.
#include <gtest/gtest.h>

#include "storage/containers/hex_dump_for_tests.h"
#include "storage/tables/table_fixture_for_tests.h"

namespace {

using orvi::test::ByteValue;
using orvi::test::Text;

class SortedIndexGolden : public orvi::test::WithTableStore {
 protected:
  // Reads the stored item, so the table must have been flushed before. Comparing hex text makes a
  // mismatch show the differing bytes, and the golden's name tells which stream it was.
  void ExpectGolden(const char16_t* stream, const char* golden) {
    const std::vector<uint8_t> bytes = Item(stream);
    EXPECT_EQ(orvi::test::HexDump(std::string(bytes.begin(), bytes.end())),
              orvi::test::ReadGoldenText(golden, "storage/tables/testdata"))
        << golden;
  }
};

// Rows 1 and 3 share key 7, so one key-sort group has to hold two rows. In the NOCASE order of the
// model test '_' (0x5F) comes before 'a' (0x61), which puts the codes as _x, A, b, c: rows 3, 1,
// 0, 4.
TEST_F(SortedIndexGolden, BooksKeySortAndSort) {
  CreateAndOpen(u"<table><column name='id' type='DWORD' key='YES' indextype='KEYSORT'/>"
                u"<column name='title' type='WSTRING' indextype='NONE'/>"
                u"<column name='code' type='WSTRING_FIXED[4]' indextype='SORT'/></table>",
                u"books");
  ASSERT_EQ(AddRow({CVariant::I4(5), Text(u"史記"), Text(u"b")}), 0);
  ASSERT_EQ(AddRow({CVariant::I4(7), CVariant(), Text(u"A")}), 1);
  ASSERT_EQ(AddRow({CVariant::I4(8), Text(u"漢書"), Text(u"甲乙丙\U00020000")}), 2);
  ASSERT_EQ(AddRow({CVariant::I4(7), CVariant(), Text(u"_x")}), 3);
  ASSERT_EQ(AddRow({CVariant::I4(9), CVariant(), Text(u"c")}), 4);
  // Leaves four live rows, 0, 1, 3 and 4: the count falls to 4 while the row numbers keep their
  // gap.
  ASSERT_EQ(m_table->DeleteRecord(2), 1);
  FlushAndCheck();
  ExpectGolden(u"dbBook1_books_id.idx", "key_sort_index.hexdump");
  ExpectGolden(u"dbBook1_books_code.idx", "sort_index.hexdump");
}

// One column each for numbers, bytes and texts. Keys 104, 3 and 205 lie multiples of 101, the
// bucket count, apart; ABC and abc differ only in letter case; the byte values include a trailing
// and a leading zero.
TEST_F(SortedIndexGolden, ChaptersHashSort) {
  CreateAndOpen(u"<table><column name='k' type='DWORD' indextype='HASHSORT'/>"
                u"<column name='b' type='STRING' indextype='HASHSORT'/>"
                u"<column name='t' type='WSTRING' indextype='HASHSORT'/></table>",
                u"chapters");
  ASSERT_EQ(AddRow({CVariant::I4(104), ByteValue({0x01, 0x00}), Text(u"Ba")}), 0);
  ASSERT_EQ(AddRow({CVariant::I4(3), ByteValue({0x01}), Text(u"aB")}), 1);
  ASSERT_EQ(AddRow({CVariant::I4(205), ByteValue({0xFF}), Text(u"x")}), 2);
  ASSERT_EQ(AddRow({CVariant::I4(2147483647), ByteValue({0x02, 0x03}), Text(u"ABC")}), 3);
  ASSERT_EQ(AddRow({CVariant::I4(100), ByteValue({0x00, 0x01}), Text(u"abc")}), 4);
  ASSERT_EQ(m_table->DeleteRecord(2), 1);
  FlushAndCheck();
  ExpectGolden(u"dbBook1_chapters_k.idx", "hash_sort_index_dword.hexdump");
  ExpectGolden(u"dbBook1_chapters_b.idx", "hash_sort_index_bytes.hexdump");
  ExpectGolden(u"dbBook1_chapters_t.idx", "hash_sort_index_text.hexdump");
}

}  // namespace
