/*
 * Exercises column stores through a table: rows are added, the raw cells and the bytes that
 * reached the data items or the storage file are checked, and values are read back, often after a
 * flush and reopen. The first tests fix the block layout and the moment a cached column is
 * written. The later ones patch streams and cells, make a file write fail, and push offsets to the
 * edge of what a cell can hold. GetValue takes the column first and then the row.
 */
#include "storage/tables/var_column.h"

#include <gtest/gtest.h>

#include "platform/byte_order.h"
#include "storage/tables/table_fixture_for_tests.h"
#include "storage/tables/watched_item_store_for_tests.h"

namespace {

using orvi::test::TableSchema;
using orvi::test::Text;
using orvi::test::WithTableStore;

class ColumnStores : public WithTableStore {
 protected:
  // The stored cell itself, not the value it leads to, located by the column's own row offset and
  // type, so a test can check where a block was placed.
  int64_t Cell(int row, const char16_t* column) {
    const CVarColumn* store = m_table->FindColumn(column);
    return m_table->GetFixedColumn()->GetCell(row, store->GetRowOffset(), store->GetType());
  }
};

TEST_F(ColumnStores, BlocksFollowOneAnotherAfterTheTag) {
  CreateAndOpen(TableSchema({{u"t", u"WSTRING"}, {u"f", u"WSTRING_STORAGE_FILE"}, {u"e", u"WCHAR_EXTEND"}}));
  ASSERT_EQ(AddRow({Text(u"abc"), Text(u"short"), Text(u"ab")}), 0);
  ASSERT_EQ(AddRow({Text(u"d"), Text(CString(u'長', 30).GetString()), Text(u"")}), 1);
  ASSERT_EQ(AddRow({Text(u""), Text(u"\U00020000 after a long one"), Text(u"z")}), 2);
  // The stream's tag fills bytes 0 to 31, so the first block starts at 32. The next starts at 32 +
  // 8 + 2 x (3 + 1) = 48, the zero unit included.
  EXPECT_EQ(Cell(0, u"t"), 32);
  EXPECT_EQ(Cell(1, u"t"), 48) << "8 bytes of header and 8 of text";
  EXPECT_EQ(Cell(2, u"t"), -1);
  EXPECT_EQ(Cell(0, u"f"), 0);
  EXPECT_EQ(Cell(1, u"f"), 1);
  // Thirty characters of 3 UTF-8 bytes, a zero byte and the 8 byte header make 99 bytes, so units
  // 1 and 2 are taken.
  EXPECT_EQ(Cell(2, u"f"), 3) << "the block of 99 bytes takes two units";
  // A text of two units needs a block, whose offset is raised by 0x10000. A lone unit such as z is
  // its own cell, and an empty text gives 0 here rather than -1.
  EXPECT_EQ(Cell(0, u"e"), 0x10000 + 32);
  EXPECT_EQ(Cell(1, u"e"), 0);
  EXPECT_EQ(Cell(2, u"e"), u'z');

  const std::string file = m_fs.GetFile("/db/dbBook1_T_f.storage").value_or("");
  // The last block is not padded: the first character takes 4 bytes, the rest 17 and the zero byte
  // 1, which makes 22 after the header.
  ASSERT_EQ(file.size(), 64u * 3 + 8 + 22);
  EXPECT_EQ(file.substr(8, 6), std::string("short\0", 6)) << "UTF-8 with its zero byte";
  // Reads through the open append handle, and after the flush closed it through their own.
  EXPECT_EQ(m_table->GetValue(1, 2), Text(u"\U00020000 after a long one"));
  FlushAndCheck();
  EXPECT_EQ(m_table->GetValue(1, 1), Text(CString(u'長', 30).GetString()));
  ASSERT_EQ(AddRow({Text(u"x"), Text(u"next"), Text(u"")}), 3);
  // The file ends at 222 bytes, inside unit 3, so the next append rounds up to byte 256, which is
  // unit 4.
  EXPECT_EQ(Cell(3, u"f"), 4);
  FlushAndCheck();
}

TEST_F(ColumnStores, ACachedColumnIsWrittenWholeAtFlush) {
  CreateAndOpen(TableSchema({{u"t", u"WSTRING", u"cache='DATA'"}, {u"s", u"DWORD_STORAGE", u"cache='BOTH'"}}));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(AddRow({Text(u"cached"), CVariant::I4(i * 10)}), i);
  EXPECT_EQ(Item(u"T.t.data").size(), 32u) << "nothing reaches the stream before the flush";
  FlushAndCheck();
  EXPECT_EQ(Item(u"T.t.data").size(), 32u + 3 * (8 + 14));
  // DWORD_STORAGE has no blocks: row n's value sits at 32 + 4n, so three rows add 12 bytes.
  EXPECT_EQ(Item(u"T.s.data").size(), 32u + 3 * 4);
  Reopen();
  EXPECT_EQ(m_table->GetValue(0, 2), Text(u"cached"));
  EXPECT_EQ(m_table->GetValue(1, 2), CVariant::I4(20));
  ASSERT_EQ(m_table->SetValue(1, 0, Text(u"changed")), 1);
  FlushAndCheck();
  Reopen();
  EXPECT_EQ(m_table->GetValue(0, 1), Text(u"changed"));
}

TEST_F(ColumnStores, DamagedBlocksReadEmptyAndAreReported) {
  CreateAndOpen(TableSchema({{u"t", u"WSTRING"}, {u"i", u"IMAGE"}, {u"u", u"UUID"}, {u"e", u"WCHAR_EXTEND"}}));
  const std::vector<uint8_t> uuid(16, 7);
  ASSERT_EQ(AddRow({Text(u"abc"), orvi::test::ByteValue({1, 2}), orvi::test::ByteValue(uuid), Text(u"ab")}), 0);
  ASSERT_EQ(AddRow({Text(u"def"), orvi::test::ByteValue({3}), orvi::test::ByteValue(uuid), Text(u"cd")}), 1);
  FlushAndCheck();
  // Takes the bytes by value, so the saved stream stays intact for the next case. For the texts,
  // offset 32 is row 0's length, 36 its marker and 48 row 1's length.
  const auto patched = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    orvi::StoreLE32(bytes.data() + at, value);
    return bytes;
  };
  const std::vector<uint8_t> text = Item(u"T.t.data");
  const std::vector<uint8_t> image = Item(u"T.i.data");
  const std::vector<uint8_t> uuids = Item(u"T.u.data");
  struct Case {
    const char* what;
    const char16_t* item;
    std::vector<uint8_t> bytes;
    int column;
    CVariant read;
  } cases[] = {
      {"a lying length", u"T.t.data", patched(text, 32, 0xFFFFFFF0u), 0, Text(u"")},
      {"a length one past the stream", u"T.t.data", patched(text, 48, 9), 0, Text(u"abc")},
      {"a wrong marker", u"T.t.data", patched(text, 36, 0x12345678), 0, Text(u"")},
      {"an odd text length", u"T.t.data", patched(text, 32, 7), 0, Text(u"")},
      {"a lying byte length", u"T.i.data", patched(image, 32, 0x7FFFFFFF), 1, orvi::test::ByteValue({})},
      {"a short uuid stream", u"T.u.data", std::vector<uint8_t>(uuids.begin(), uuids.end() - 1), 2,
       orvi::test::ByteValue(uuid)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> saved = Item(c.item);
    PutItem(c.item, c.bytes);
    Reopen();  // the column store caches what it read
    const size_t before = Logged().size();
    EXPECT_EQ(m_table->GetValue(c.column, 0), c.read);
    // Some cases damage only row 1, so both rows are read before the log is searched. With length
    // 9 at offset 48, the block would end at 65 in a 64 byte stream, while row 0 still reads abc.
    const CVariant second = m_table->GetValue(c.column, 1);
    const std::string name = m_table->GetColumn(c.column)->GetName().ToUtf8();
    EXPECT_NE(Logged().find("表的列数据不正确--" + name, before), std::string::npos) << second.GetType();
    PutItem(c.item, saved);
    Reopen();
  }
  // Cells that point outside the data: before the tag, far beyond, and negative.
  for (const int64_t cell : {int64_t{8}, int64_t{0x7FFFFFF0}, int64_t{-2}}) {
    m_table->GetFixedColumn()->SetCell(0, 0, COLUMN_WSTRING, cell);
    // The fourth column's cell is at row offset 12. A negative value is stored without the base,
    // since 0x10000 - 2 would be 0xFFFE, a valid single unit.
    m_table->GetFixedColumn()->SetCell(0, 12, COLUMN_WCHAR_EXTEND, cell < 0 ? cell : 0x10000 + cell);
    EXPECT_EQ(m_table->GetValue(0, 0), Text(u"")) << cell;
    EXPECT_EQ(m_table->GetValue(3, 0), Text(u"")) << cell;
  }
}

TEST_F(ColumnStores, FailedAppendsAddNoRow) {
  CreateAndOpen(TableSchema({{u"n", u"DWORD"}, {u"f", u"WSTRING_STORAGE_FILE"}}));
  ASSERT_EQ(AddRow({CVariant::I4(1), Text(u"kept")}), 0);
  // Armed only after the first row is stored, so the failure hits the second row's text. The row
  // after it must then take number 1, not 2.
  m_fs.FailCall(orvi::test::FsCall::kWrite, 1, ENOSPC);
  EXPECT_EQ(AddRow({CVariant::I4(2), Text(u"lost")}), -1);
  EXPECT_EQ(m_table->GetRowCount(), 1);
  EXPECT_EQ(AddRow({CVariant::I4(3), Text(u"next")}), 1);
  EXPECT_EQ(m_table->GetValue(1, 1), Text(u"next"));
  FlushAndCheck();
}

class ColumnOffsets : public WithTableStore {};

TEST_F(ColumnOffsets, OffsetsPastTheCellRangeAreRefused) {
  // Declared before the table, so it outlives the table that borrows it.
  orvi::test::CWatchedItemStore watched(m_store.get());
  m_root = CStoreTable::Create(u"T", TableSchema({{u"t", u"WSTRING"}, {u"e", u"WCHAR_EXTEND"}}), &watched);
  CStoreTable table;
  ASSERT_EQ(table.Open(&watched, m_root), 1);
  CVarColumn* text = table.GetColumn(0);
  CVarColumn* extend = table.GetColumn(1);
  const uint8_t byte = 1;
  struct Case {
    CVarColumn* column;
    const char16_t* item;
    int64_t size;
    int32_t offset;
  } cases[] = {
      {text, u"T.t.data", 0x7FFFFFFF, 0x7FFFFFFF},
      {text, u"T.t.data", 0x80000000, -1},
      {extend, u"T.e.data", 0x7FFEFFFF, 0x7FFEFFFF},
      {extend, u"T.e.data", 0x7FFF0000, -1},
  };
  for (const Case& c : cases) {
    watched.shiftedItem = m_store->IdOfName(c.item);
    // Makes the stream appear to end exactly at the case's size without gigabytes of data.
    // WCHAR_EXTEND stops 0x10000 earlier, at 0x7FFEFFFF, because its cell must also hold the base.
    watched.shift = c.size - static_cast<int64_t>(Item(c.item).size());
    EXPECT_EQ(c.column->Append(&byte, 1), c.offset) << c.size;
  }
  // The row is refused whole.
  std::unique_ptr<CStoreRecord> record = table.NewRecord();
  // The last case left this column's stream past its limit, and a text of four units needs a block
  // there, so the whole row fails.
  record->SetField(u"e", Text(u"long"));
  EXPECT_EQ(table.AddRecord(*record, 1), -1);
  EXPECT_EQ(table.GetRowCount(), 0);
  watched.shiftedItem = -1;
}

}  // namespace
