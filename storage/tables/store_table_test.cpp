/*
 * Checks a table against a store on a fake file system, from its creation and the adding,
 * changing, deleting and searching of rows to refused opens, failed writes and unreadable pages.
 * The fixture keeps one open table, its root item and the store. CreateAndOpen comes first,
 * FlushAndCheck brings the changes to the streams, and Reopen makes later reads come from what was
 * stored. Checks run before and after Reopen thus compare the table in memory with its streams.
 * Tests that patch a stream close the table first, and tests of failing reads or writes open a
 * second table through a store that records writes.
 */
#include "storage/tables/store_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "platform/byte_order.h"
#include "storage/tables/store_record.h"
#include "storage/tables/table_fixture_for_tests.h"
#include "storage/tables/table_root.h"
#include "storage/tables/watched_item_store_for_tests.h"

namespace {

using orvi::test::ByteValue;
using orvi::test::TableSchema;
using orvi::test::Text;
using orvi::test::WithTableStore;

// Gives a row of 16 bytes: 4 for the number at offset 0, 4 for the text's cell at offset 4, and 8
// for the four UTF-16 units of the fixed text at offset 8.
const CString kThreeColumns = TableSchema({{u"a", u"DWORD"}, {u"b", u"WSTRING"}, {u"c", u"WSTRING_FIXED[4]"}});

class StoreTable : public WithTableStore {};

TEST_F(StoreTable, ANewTableHasItsStreamsAndNoRows) {
  CreateAndOpen(kThreeColumns);
  // The root stream is a header of 292 bytes and 264 bytes for each column, here 1084 in all. The
  // deleted bits follow the descriptors, so a table without rows has none of them.
  EXPECT_EQ(Item(u"T.Root").size(), 292u + 3 * 264);
  // A row store without rows is just its 32-byte header, which begins with the tag as UTF-16 text.
  EXPECT_EQ(Item(u"T.Data").size(), 32u);
  EXPECT_EQ(orvi::LoadUtf16LEToZero(Item(u"T.Data").data(), 16), u"澄岳固定列1.0");
  EXPECT_EQ(orvi::LoadUtf16LEToZero(Item(u"T.b.data").data(), 16), u"澄岳列1.0");
  EXPECT_EQ(m_store->IdOfName(u"T.a.data"), -1) << "a DWORD keeps no data stream";
  EXPECT_EQ(m_table->GetFixedColumn()->GetRowWidth(), 16);
  EXPECT_EQ(m_table->GetRecordCount(), 0);
  EXPECT_EQ(m_table->GetColumnNumber(u"B"), 1);
  EXPECT_EQ(m_table->GetColumnNumber(u"x"), -1);
  EXPECT_EQ(m_table->FindColumn(u"C")->GetRowOffset(), 8);
  FlushAndCheck();

  // An index kind with a stream gets one of 36 bytes with the count 0; a plain column none.
  const int sorted = CStoreTable::Create(u"U", TableSchema({{u"s", u"DWORD", u"indextype='SORT'"}}), m_store.get());
  ASSERT_GT(sorted, 0);
  const std::vector<uint8_t> index = Item(u"dbBook1_U_s.idx");
  ASSERT_EQ(index.size(), 36u);
  EXPECT_EQ(orvi::LoadLE32(index.data()), 0u);
  EXPECT_TRUE(CheckStoreTable(m_store.get(), sorted));
}

TEST_F(StoreTable, RowsOfEveryTypeReadBackAndReopen) {
  // One column of each type is needed here, because each has its own way between value, cell and
  // stream. A type left out would have its encoding unchecked.
  CreateAndOpen(TableSchema({{u"dw", u"DWORD"},
                             {u"id", u"IDENTITY"},
                             {u"wc", u"WCHAR"},
                             {u"ws", u"WSTRING"},
                             {u"xml", u"XML"},
                             {u"img", u"IMAGE"},
                             {u"str", u"STRING"},
                             {u"ch", u"CHAR"},
                             {u"date", u"DATE"},
                             {u"time", u"TIME"},
                             {u"uuid", u"UUID"},
                             {u"file", u"WSTRING_STORAGE_FILE"},
                             {u"none", u"WSTRING_STORAGE_NONE"},
                             {u"dws", u"DWORD_STORAGE"},
                             {u"ext", u"WCHAR_EXTEND"},
                             {u"fix", u"WSTRING_FIXED[3]"}}));
  const std::vector<uint8_t> uuid(16, 0xAB);
  // Several values are chosen to read back otherwise than given. The IDENTITY field's 77 is
  // ignored for the row number 0, 0xFFFFFFFF comes back as the signed -1, the text of the column
  // stored nowhere comes back empty, and "abcdef" is cut to the three units of its column.
  const std::vector<CVariant> first = {CVariant::UI4(0xFFFFFFFFu),
                                       CVariant::I4(77),
                                       CVariant::I2(-5),
                                       Text(u"文字\U00020000"),
                                       Text(u"<a/>"),
                                       ByteValue({1, 2, 3}),
                                       ByteValue({9}, VT_I1),
                                       CVariant::UI1(200),
                                       CVariant::I4(20240101),
                                       CVariant::I8(-1),
                                       ByteValue(uuid),
                                       Text(u"檔案\U00020001"),
                                       Text(u"only the index"),
                                       CVariant::I4(42),
                                       Text(u"x"),
                                       Text(u"abcdef")};
  ASSERT_EQ(AddRow(first), 0);
  // The second row leaves every field it may unset; the ones a record must set get values.
  ASSERT_EQ(AddRow({CVariant::I4(1), CVariant(), CVariant::I2(0), CVariant::Null(), CVariant(), CVariant(),
                    ByteValue({}), CVariant::UI1(0), CVariant::I4(0), CVariant::I8(0), ByteValue({}), CVariant(),
                    CVariant(), CVariant::I4(-7), Text(u"xy"), Text(u"\U00020000\U00020000")}),
            1);
  // Run once on the rows in memory and once after Reopen, so both must give the same values. In
  // row 1, two surrogate pairs make four units for a column of three. Cutting at three would split
  // the second pair, so one pair remains.
  const auto check = [&]() {
    const std::vector<CVariant> expected[2] = {
        {CVariant::I4(-1), CVariant::I4(0), CVariant::I2(-5), Text(u"文字\U00020000"), Text(u"<a/>"),
         ByteValue({1, 2, 3}), ByteValue({9}), CVariant::UI1(200), CVariant::I4(20240101), CVariant::I8(-1),
         ByteValue(uuid), Text(u"檔案\U00020001"), Text(u""), CVariant::I4(42), Text(u"x"), Text(u"abc")},
        {CVariant::I4(1), CVariant::I4(1), CVariant::I2(0), Text(u""), Text(u""), ByteValue({}), ByteValue({}),
         CVariant::UI1(0), CVariant::I4(0), CVariant::I8(0), ByteValue({}), Text(u""), Text(u""), CVariant::I4(-7),
         Text(u"xy"), Text(u"\U00020000")},
    };
    for (int row = 0; row < 2; ++row) {
      for (int column = 0; column < m_table->GetColumnCount(); ++column) {
        const CVariant value = m_table->GetValue(column, row);
        EXPECT_EQ(value, expected[row][static_cast<size_t>(column)])
            << (value.GetType() == VT_BSTR ? value.GetBstr().ToUtf8() : std::string()) << "row " << row << " column "
            << m_table->GetColumn(column)->GetName();
      }
    }
  };
  check();
  // Raw cells: offsets of the blocks, the unit of a one-unit WCHAR_EXTEND, -1 for none.
  const CFixedColumn* rows = m_table->GetFixedColumn();
  const auto cell = [&](int row, const char16_t* column) {
    const CVarColumn* store = m_table->FindColumn(column);
    return rows->GetCell(row, store->GetRowOffset(), store->GetType());
  };
  // The first block of a data stream starts right after its 32-byte header, hence 32, while the
  // storage file has no header and starts at 0.
  EXPECT_EQ(cell(0, u"ws"), 32);
  EXPECT_EQ(cell(0, u"uuid"), 32);
  EXPECT_EQ(cell(0, u"file"), 0);
  // A single unit is held in the cell itself. The two units of "xy" go to the data stream, and the
  // cell holds 0x10000 plus their offset 32. A unit is at most 0xFFFF, so the two forms can't be
  // confused.
  EXPECT_EQ(cell(0, u"ext"), u'x');
  EXPECT_EQ(cell(1, u"ext"), 0x10000 + 32);
  EXPECT_EQ(cell(1, u"ws"), -1);
  EXPECT_EQ(cell(1, u"str"), -1);
  EXPECT_EQ(cell(1, u"file"), -1);
  FlushAndCheck();
  // This type keeps four bytes for each row after the header, so row 1 lies at 32 + 4 = 36.
  ASSERT_EQ(Item(u"T.dws.data").size(), 32u + 4 * 2);
  EXPECT_EQ(orvi::LoadLE32(Item(u"T.dws.data").data() + 36), static_cast<uint32_t>(-7));
  Reopen();
  check();
}

TEST_F(StoreTable, RecordsTakeEachFieldOnceAndOnlyForTheirTable) {
  CreateAndOpen(kThreeColumns);
  std::unique_ptr<CStoreRecord> record = m_table->NewRecord();
  // Field names ignore case, so "B" fills the column that "b" names below, and the second setting
  // is refused. The number in the logged text is the column's position, 1.
  EXPECT_EQ(record->SetField(u"B", Text(u"no a")), 1);
  EXPECT_FALSE(record->IsComplete());
  EXPECT_EQ(m_table->AddRecord(*record, 1), -1) << "the DWORD must be set";
  EXPECT_EQ(record->SetField(u"b", Text(u"again")), 0);
  EXPECT_TRUE(WasLogged(u"字段已被加入--1"));
  EXPECT_EQ(record->SetFieldAt(3, CVariant::I4(1)), 0);
  EXPECT_TRUE(WasLogged(u"字段不正确--3"));
  EXPECT_EQ(record->SetField(u"nothing", CVariant::I4(1)), 0);
  // The answer is 1 although the record gains nothing by it. A caller has to ask IsComplete, since
  // the result of SetField alone doesn't tell whether a required number is there.
  EXPECT_EQ(record->SetField(u"a", CVariant::Null()), 1);
  EXPECT_FALSE(record->IsComplete()) << "VT_NULL is no value for a number";

  // A number column takes an integer that fits 32 bits, signed or unsigned: 0xFFFFFFFF and -1
  // pass, 0x100000000 needs a 33rd bit and is refused. Texts and floating-point values are refused
  // even when they spell or equal a whole number. A text too long for a fixed column is taken, as
  // "fixed" with five units for four shows.
  struct Case {
    int column;
    CVariant value;
    bool taken;
  } cases[] = {
      {0, CVariant::UI4(0xFFFFFFFFu), true},
      {0, CVariant::I8(INT64_C(0x100000000)), false},
      {0, CVariant::I8(-1), true},
      {0, CVariant::Bstr(u"5"), false},
      {0, CVariant::R8(1), false},
      {1, CVariant::I4(5), false},
      {1, ByteValue({1}), false},
      {2, CVariant::Bstr(u"fixed"), true},
  };
  for (const Case& c : cases) {
    // Each case needs a record of its own, because a record takes a field just once.
    std::unique_ptr<CStoreRecord> fresh = m_table->NewRecord();
    EXPECT_EQ(fresh->SetFieldAt(c.column, c.value), c.taken ? 1 : 0) << c.column << " vt " << c.value.GetType();
  }

  std::unique_ptr<CStoreRecord> complete = m_table->NewRecord();
  ASSERT_EQ(complete->SetField(u"a", CVariant::I4(1)), 1);
  CStoreTable other;
  EXPECT_EQ(other.AddRecord(*complete, 1), -1) << "a record of another table";
  EXPECT_EQ(m_table->AddRecord(*complete, 1), 0);
  EXPECT_EQ(m_table->GetValue(1, 0), Text(u"")) << "an unset text";
  FlushAndCheck();
}

// A refused row keeps why: the file layer's failure of a column's write, a damaged index, a
// record that is not complete, each after the table and the column; a row added clears it.
TEST_F(StoreTable, ARefusedRowKeepsItsCause) {
  // The row is prepared by a function called inside the loop, not when the array is built. Each
  // call replaces the open table and sets up its own failure, so the cases must run one after the
  // other, each followed by its AddRow.
  struct Case {
    const char* what;
    std::function<std::vector<CVariant>()> prepare;  // opens the table; the row it refuses
    StoreStatusKind kind;
    const char* cause;
  } cases[] = {
      {"a failed write",
       [this] {
         CreateAndOpen(TableSchema({{u"n", u"DWORD"}, {u"f", u"WSTRING_STORAGE_FILE"}}), u"F");
         EXPECT_EQ(AddRow({CVariant::I4(1), Text(u"kept")}), 0);
         // Set only after the first row went in, so that the failure meets the write of the row to
         // be refused.
         m_fs.FailCall(orvi::test::FsCall::kWrite, 1, ENOSPC);
         return std::vector<CVariant>{CVariant::I4(2), Text(u"lost")};
       },
       StoreStatusKind::kIo, "table 'F': column 'f': write of '/db/dbBook1_F_f.storage': No space left on device"},
      {"a damaged index",
       [this] {
         CreateAndOpen(TableSchema({{u"s", u"DWORD", u"indextype='SORT'"}}), u"S");
         for (int32_t key : {5, 7}) EXPECT_GE(AddRow({CVariant::I4(key)}), 0);
         FlushAndCheck();
         // The table has to be closed before its index item is replaced. The reopening still
         // succeeds, because an index body is read at its first use, which is the AddRow after
         // prepare returns.
         m_table.reset();
         std::vector<uint8_t> index = Item(u"dbBook1_S_s.idx");
         // The row numbers start at byte 36, after the index header. Two rows were added, so 0 and
         // 1 are the valid numbers and 2 is the first one out of range.
         orvi::StoreLE32(index.data() + 36, 2);  // a row past the row count
         PutItem(u"dbBook1_S_s.idx", index);
         Reopen();
         return std::vector<CVariant>{CVariant::I4(9)};
       },
       StoreStatusKind::kDamaged, "table 'S': column 's': index damaged"},
      {"a record not complete",
       [this] {
         CreateAndOpen(kThreeColumns);
         return std::vector<CVariant>{CVariant(), Text(u"no a")};
       },
       StoreStatusKind::kRefused, "table 'T': record not complete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<CVariant> refused = c.prepare();
    EXPECT_EQ(AddRow(refused), -1);
    m_fs.ClearFaults();
    EXPECT_EQ(m_table->AddStatus().kind(), c.kind);
    EXPECT_EQ(m_table->AddStatus().Text().ToUtf8(), c.cause);
  }
  // The table of the last case is still open. The new row gets number 0, which shows that the
  // refused record took up no row.
  ASSERT_EQ(AddRow({CVariant::I4(1)}), 0);
  EXPECT_TRUE(m_table->AddStatus().ok());
}

TEST_F(StoreTable, DeletedRowsAreMarkedAndMasked) {
  CreateAndOpen(TableSchema({{u"n", u"DWORD"}, {u"id", u"IDENTITY"}}));
  for (int i = 0; i < 10; ++i) ASSERT_EQ(AddRow({CVariant::I4(100 + i)}), i);
  EXPECT_EQ(m_table->GetValue(1, 9), CVariant::I4(9));
  EXPECT_EQ(m_table->DeleteRecord(3), 1);
  EXPECT_EQ(m_table->DeleteRecord(3), 1);
  // Row 10 is one past the end. Like the second deletion of row 3 it answers 1 and changes
  // nothing, so the live count falls once, from 10 to 9.
  EXPECT_EQ(m_table->DeleteRecord(10), 1);
  const auto expectRows = [&]() {
    EXPECT_EQ(m_table->GetRecordCount(), 9);
    EXPECT_EQ(m_table->GetRowCount(), 10);
    const CIntArray live = m_table->GetLiveRows();
    EXPECT_EQ(std::vector<int32_t>(live.begin(), live.end()), (std::vector<int32_t>{0, 1, 2, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(m_table->GetValue(0, 3), CVariant::I4(103)) << "a deleted row still reads";
    EXPECT_EQ(m_table->GetValue(0, 10), CVariant());
    const std::unique_ptr<CBitSet> mask = m_table->NewRowMask();
    EXPECT_EQ(mask->GetBitCount(), 10);
    // Bits run from the most significant down, so row 3 is 0x10 and the mask is 0xFF without it.
    // The root stream below holds the opposite sense, a set bit for a deleted row.
    EXPECT_EQ(mask->GetData()[0], 0xEF);  // rows 0-7 but 3
    EXPECT_EQ(mask->GetData()[1], 0xFF);  // rows 8, 9 and the bits beyond the rows
  };
  expectRows();
  FlushAndCheck();
  const std::vector<uint8_t> root = Item(u"T.Root");
  // Ten rows need two bytes of deleted bits after the two descriptors. In the header the row count
  // is at byte 272 and the live count at 276.
  ASSERT_EQ(root.size(), 292u + 2 * 264 + 2);
  EXPECT_EQ(root[292 + 2 * 264], 0x10) << "bit 3, most significant first";
  EXPECT_EQ(orvi::LoadLE32(root.data() + 272), 10u);
  EXPECT_EQ(orvi::LoadLE32(root.data() + 276), 9u);
  Reopen();
  expectRows();
}

// Live rows are read a byte of the bitmap at a time: a byte with every row live, one with none,
// one with some, and a last byte shared with the bits past the rows.
TEST_F(StoreTable, LiveRowsOverWholeEmptyAndPartialBitmapBytes) {
  CreateAndOpen(TableSchema({{u"n", u"DWORD"}}));
  // 29 rows fill three bitmap bytes and five bits of a fourth. Rows 0-7 are all live and 8-15 all
  // deleted, 16-23 lose one in the middle and the last one, and 28 is the last row before the
  // three unused bits, which must not show up as rows.
  for (int i = 0; i < 29; ++i) ASSERT_EQ(AddRow({CVariant::I4(i)}), i);
  std::vector<int32_t> expected;
  for (int row = 0; row < 29; ++row) {
    const bool deleted = (row >= 8 && row < 16) || row == 17 || row == 23 || row == 28;
    if (deleted) {
      ASSERT_EQ(m_table->DeleteRecord(row), 1);
    } else {
      expected.push_back(row);
    }
  }
  const CIntArray live = m_table->GetLiveRows();
  EXPECT_EQ(std::vector<int32_t>(live.begin(), live.end()), expected);
  FlushAndCheck();
  Reopen();
  const CIntArray reopened = m_table->GetLiveRows();
  EXPECT_EQ(std::vector<int32_t>(reopened.begin(), reopened.end()), expected);
}

// A flush writes the row store and the bitmap from their first changed byte on: changes to
// early rows after a flush, next to new rows, must still all reach the streams.
TEST_F(StoreTable, FlushAfterAFlushWritesEveryLaterChange) {
  CreateAndOpen(TableSchema({{u"n", u"DWORD"}, {u"f", u"WSTRING_FIXED[4]"}}));
  for (int i = 0; i < 20; ++i) ASSERT_EQ(AddRow({CVariant::I4(i), Text(u"old")}), i);
  FlushAndCheck();
  Reopen();
  // The later row is changed first, so the change to row 2 has to move the start of the write
  // back. Were the start kept at row 17, the new text of row 2 would be lost at the reopening.
  ASSERT_EQ(m_table->SetValue(17, 0, CVariant::I4(170)), 1);
  ASSERT_EQ(m_table->SetValue(2, 1, Text(u"new")), 1);
  ASSERT_EQ(m_table->DeleteRecord(9), 1);
  ASSERT_EQ(AddRow({CVariant::I4(20), Text(u"add")}), 20);
  FlushAndCheck();
  // Row 9's bit is in the second byte, and it has been flushed already. This change lies before
  // it, so the flush must find its start anew and not go on from where the last one began.
  ASSERT_EQ(m_table->DeleteRecord(0), 1);  // a bit in the first byte, after the bitmap grew
  FlushAndCheck();
  Reopen();
  EXPECT_EQ(m_table->GetValue(0, 17), CVariant::I4(170));
  EXPECT_EQ(m_table->GetValue(1, 2), Text(u"new"));
  EXPECT_EQ(m_table->GetValue(1, 3), Text(u"old"));
  EXPECT_EQ(m_table->GetValue(0, 20), CVariant::I4(20));
  EXPECT_EQ(m_table->GetValue(1, 20), Text(u"add"));
  EXPECT_FALSE(m_table->IsLiveRow(0));
  EXPECT_FALSE(m_table->IsLiveRow(9));
  EXPECT_EQ(m_table->GetRecordCount(), 19);
}

TEST_F(StoreTable, SetValueChangesOneCellAndRefusesIdentity) {
  CreateAndOpen(TableSchema({{u"n", u"DWORD"},
                             {u"id", u"IDENTITY"},
                             {u"t", u"WSTRING"},
                             {u"f", u"WSTRING_FIXED[2]"},
                             {u"s", u"DWORD_STORAGE"},
                             {u"w", u"WCHAR"},
                             {u"u", u"UUID"}}));
  ASSERT_EQ(AddRow({CVariant::I4(1), CVariant(), Text(u"old"), Text(u"ab"), CVariant::I4(5), CVariant::I2(1),
                    ByteValue(std::vector<uint8_t>(16, 1))}),
            0);
  // These four are refused before anything is written: an IDENTITY value is the row number and
  // can't be set, a text isn't converted to a number, and the row and the column are each one past
  // the end.
  EXPECT_EQ(m_table->SetValue(0, 1, CVariant::I4(5)), 0);
  EXPECT_EQ(m_table->SetValue(0, 0, Text(u"5")), 0) << "a text in a DWORD column";
  EXPECT_EQ(m_table->SetValue(1, 0, CVariant::I4(5)), 0) << "no row 1";
  EXPECT_EQ(m_table->SetValue(0, 7, CVariant::I4(5)), 0) << "no column 7";
  // The type given need not be the type read back. UI4 7 returns as I4, and UI2 0xFFFF as the I2
  // with the same 16 bits, -1. The surrogate pair just fills the two units of its column.
  struct Case {
    int column;
    CVariant value;
    CVariant readBack;
  } cases[] = {
      {0, CVariant::UI4(7), CVariant::I4(7)},
      {2, Text(u"new"), Text(u"new")},
      {3, Text(u"\U00020000"), Text(u"\U00020000")},
      {4, CVariant::I4(-9), CVariant::I4(-9)},
      {5, CVariant::UI2(0xFFFF), CVariant::I2(-1)},
      {6, ByteValue(std::vector<uint8_t>(16, 2)), ByteValue(std::vector<uint8_t>(16, 2))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m_table->SetValue(0, c.column, c.value), 1) << c.column;
    EXPECT_EQ(m_table->GetValue(c.column, 0), c.readBack) << c.column;
  }
  // Three units go into a column of two. Cutting after the second would leave half a pair, so only
  // "a" stays.
  EXPECT_EQ(m_table->SetValue(0, 3, Text(u"a\U00020000")), 1);
  EXPECT_EQ(m_table->GetValue(3, 0), Text(u"a")) << "a pair is never cut in half";
  EXPECT_TRUE(m_table->IsDirty());
  FlushAndCheck();
  EXPECT_FALSE(m_table->IsDirty());
  Reopen();
  EXPECT_EQ(m_table->GetValue(2, 0), Text(u"new"));
  EXPECT_EQ(m_table->GetValue(4, 0), CVariant::I4(-9));
}

TEST_F(StoreTable, PlainAndIdentitySearchesSkipDeletedRows) {
  CreateAndOpen(TableSchema({{u"n", u"DWORD"},
                             {u"id", u"IDENTITY"},
                             {u"t", u"WSTRING"},
                             {u"x", u"XML"},
                             {u"none", u"WSTRING_STORAGE_NONE"},
                             {u"b", u"STRING"}}));
  // Rows 0 to 3 alternate between 0 "even" and 1 "odd", and row 4 adds the number 2. With row 1
  // deleted, a search for 1 or "odd" can find row 3 only.
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(AddRow({CVariant::I4(i % 2), CVariant(), Text(i % 2 ? u"odd" : u"even"), Text(u"<x/>"), Text(u"n"),
                      ByteValue({static_cast<uint8_t>(i % 2)})}),
              i);
  }
  // A text with a zero unit reads back up to it, and is indexed so.
  const CVariant withZero = CVariant::Bstr(CString(std::u16string(u"ev\0en", 5)));
  ASSERT_EQ(AddRow({CVariant::I4(2), CVariant(), withZero, Text(u"<x/>"), Text(u"n"), ByteValue({2})}), 4);
  ASSERT_EQ(m_table->DeleteRecord(1), 1);
  const auto rows = [](const CIntArray& found) { return std::vector<int32_t>(found.begin(), found.end()); };
  using Rows = std::vector<int32_t>;
  EXPECT_EQ(rows(m_table->FindRowsByName(u"t", Text(u"ev"))), (Rows{4}));
  EXPECT_EQ(m_table->GetValueByName(u"t", 4).GetBstr(), u"ev");
  EXPECT_EQ(rows(m_table->SearchColumn(0, CVariant::I4(1))), (Rows{3}));
  EXPECT_EQ(rows(m_table->SearchColumn(0, CVariant::UI1(1))), (Rows{3})) << "numbers by value";
  EXPECT_EQ(rows(m_table->SearchColumn(0, Text(u"1"))), Rows{}) << "a text is no number";
  EXPECT_EQ(rows(m_table->FindRowsByName(u"T", Text(u"even"))), (Rows{0, 2}));
  EXPECT_EQ(rows(m_table->FindRowsByName(u"t", Text(u"EVEN"))), Rows{}) << "equality is exact";
  EXPECT_EQ(rows(m_table->FindRowsByName(u"none", Text(u""))), (Rows{0, 2, 3, 4})) << "stored nowhere, reads \"\"";
  EXPECT_EQ(rows(m_table->FindRowsByName(u"b", ByteValue({1}))), (Rows{3}));
  EXPECT_EQ(m_table->GetIndex(3), nullptr) << "an XML column has no plain index";
  EXPECT_EQ(rows(m_table->SearchColumn(3, Text(u"<x/>"))), Rows{});
  EXPECT_EQ(rows(m_table->SearchColumn(9, CVariant::I4(0))), Rows{});

  // An IDENTITY key is the row number itself, so key 2 finds row 2. In the loop below, 1 is the
  // deleted row, -1 and 5 lie outside rows 0 to 4, and a text or an empty value is no number.
  EXPECT_EQ(rows(m_table->SearchColumn(1, CVariant::I4(2))), (Rows{2}));
  EXPECT_EQ(rows(m_table->SearchColumn(1, CVariant::UI2(3))), (Rows{3}));
  for (const CVariant& key : {CVariant::I4(1), CVariant::I4(-1), CVariant::I4(5), Text(u"2"), CVariant()}) {
    EXPECT_EQ(rows(m_table->SearchColumn(1, key)), Rows{}) << key.GetType();
  }
  EXPECT_TRUE(m_table->GetIndexHits(0, Text(u"x")).empty());
  // A filter that can't run answers false and leaves its input as it was. Without looking at the
  // answer, a caller would take the unfiltered rows for a result.
  CIntArray some(std::vector<int32_t>{0, 2});
  EXPECT_FALSE(m_table->FilterRowsByClassTree(u"n", &some, CIntArray()));
  EXPECT_FALSE(m_table->FilterRowsByClassNode(u"nothing", &some, CIntArray()));
  EXPECT_EQ(some.GetCount(), 2);
  EXPECT_TRUE(m_table->CountRowsByClass(u"n", some).IsEmpty());
  FlushAndCheck();
}

// The indexes of 32-bit number columns take a new row's value as it reads back (VT_I4 of its
// low 32 bits), whatever integer type the record gave.
TEST_F(StoreTable, NumbersAreIndexedAsTheyReadBack) {
  CreateAndOpen(TableSchema({{u"d", u"DWORD", u"indextype='SORT'"},
                             {u"t", u"DATE", u"indextype='SORT'"},
                             {u"s", u"DWORD_STORAGE", u"indextype='SORT'"}}));
  // The rows read back as -1, 5, 7 and -3, which sorts them 3, 0, 1, 2. Indexed as given,
  // 0xFFFFFFFF would be 4294967295, row 0 would come last, and the search for -1 would miss it.
  for (const CVariant& value : {CVariant::UI4(0xFFFFFFFFu), CVariant::I4(5), CVariant::UI1(7), CVariant::I8(-3)}) {
    ASSERT_GE(AddRow({value, value, value}), 0);
  }
  for (int column = 0; column < 3; ++column) {
    CIntArray sorted;
    ASSERT_EQ(m_table->GetIndex(column)->GetSortedRows(&sorted), 1);
    EXPECT_EQ(std::vector<int32_t>(sorted.begin(), sorted.end()), (std::vector<int32_t>{3, 0, 1, 2})) << column;
    EXPECT_EQ(m_table->SearchColumn(column, CVariant::I4(-1)).GetCount(), 1) << column;
    EXPECT_EQ(m_table->SearchColumn(column, CVariant::I4(7)).GetCount(), 1) << column;
  }
  FlushAndCheck();
}

class StoreTableCreate : public WithTableStore {};

TEST_F(StoreTableCreate, RefusedNamesMakeNothing) {
  // This table prepares two clashes. "A_B" meets it because names are compared without case, and
  // table "a" with column "b_c" would compose the same index name, dbBook1_a_b_c.idx, from other
  // parts.
  ASSERT_GT(CStoreTable::Create(u"a_b", TableSchema({{u"c", u"DWORD", u"indextype='SORT'"}}), m_store.get()), 0);
  m_fs.PutFile("/db/dbBook1_F_f.storage", "");
  const std::vector<CString> before = m_store->ListNames();
  // A data stream's name is the table's name, a dot, the column's name and ".data". For "column"
  // that adds 12 units, so 108 gives 120 and is refused, while the 107 at the end of the test
  // gives just 119.
  struct Case {
    const char* what;
    CString name;
    CString schema;
    const char16_t* logged;
  } cases[] = {
      {"a name of 120 units", CString(u'n', 120), kThreeColumns, u"表的名字太长,不能超过119--"},
      {"a separator in the name", u"a/b", kThreeColumns, u"表的名字不正确--a/b"},
      {"a leading dot", u".T", kThreeColumns, u"表的名字不正确--.T"},
      {"a refused schema", u"T", u"<table/>", u"表模式错误"},
      {"the same table again", u"A_B", TableSchema({{u"c", u"DWORD"}}), nullptr},
      {"an index name another table holds", u"a", TableSchema({{u"b_c", u"DWORD", u"indextype='SORT'"}}), nullptr},
      {"a data stream name over 119", CString(u't', 108), TableSchema({{u"column", u"WSTRING"}}), nullptr},
      {"a storage file that exists", u"F", TableSchema({{u"f", u"WSTRING_STORAGE_FILE"}}), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CStoreTable::Create(c.name, c.schema, m_store.get()), -1);
    EXPECT_EQ(m_store->ListNames(), before);
    if (c.logged) {
      EXPECT_TRUE(WasLogged(c.logged)) << Logged();
    }
  }
  // The refused Create must leave alone a file it didn't make. Undoing by name alone would have
  // removed this one.
  EXPECT_EQ(m_fs.GetFile("/db/dbBook1_F_f.storage"), "");
  // 119 units of composed name are accepted.
  EXPECT_GT(CStoreTable::Create(CString(u't', 107), TableSchema({{u"column", u"WSTRING"}}), m_store.get()), 0);
}

TEST_F(StoreTableCreate, AFailedSegmentUndoesTheWholeTable) {
  // The sorted column brings an index stream and the second column a storage file, so the checks
  // below cover both items in the store and files beside it. Nothing of either kind may stay after
  // the segment fails.
  const std::vector<CString> before = m_store->ListNames();
  m_fs.FailCall(orvi::test::FsCall::kOpen, 1);  // the segment's container
  EXPECT_EQ(CStoreTable::Create(u"T",
                                TableSchema({{u"a", u"WSTRING", u"indextype='SORT'"},
                                             {u"f", u"WSTRING_STORAGE_FILE"},
                                             {u"k", u"WSTRING", u"indextype='KDU_FST_FILE'"}}),
                                m_store.get()),
            -1);
  EXPECT_EQ(m_store->ListNames(), before);
  EXPECT_FALSE(m_fs.Exists("/db/dbBook1_T_f.storage"));
  EXPECT_FALSE(m_fs.Exists("/db/dbBook1_T_k_001.data"));
}

TEST_F(StoreTableCreate, AFullTextColumnGetsItsFirstSegment) {
  // A full-text column gets a segment file numbered 001 in place of an index stream. Create makes
  // it, so it exists before any row does.
  const int root = CStoreTable::Create(
      u"T", TableSchema({{u"k", u"WSTRING", u"indextype='KDU_FST_FILE | KDU_FTR_XML_DATA'"}}), m_store.get());
  ASSERT_GT(root, 0);
  EXPECT_TRUE(m_fs.Exists("/db/dbBook1_T_k_001.data"));
  EXPECT_TRUE(CheckStoreTable(m_store.get(), root));
}

class StoreTableOpen : public WithTableStore {
 protected:
  // Opens m_root with the root stream (or the named item) replaced; the open's result, and
  // checks that the open wrote nothing.
  int OpenWith(const CString& item, const std::vector<uint8_t>& bytes) {
    const std::vector<uint8_t> saved = Item(item);
    PutItem(item, bytes);
    // Taken after the patched item was put and compared before the saved one goes back, so that
    // the test's own writes don't count. Close comes before the comparison, and a flush it made
    // would show too.
    const std::optional<std::string> file = m_fs.GetFile("/db/dbBook1.storage");
    CStoreTable table;
    const int opened = table.Open(m_store.get(), m_root);
    table.Close();
    EXPECT_EQ(m_fs.GetFile("/db/dbBook1.storage"), file) << "an open writes nothing";
    PutItem(item, saved);
    return opened;
  }
};

TEST_F(StoreTableOpen, DamagedStreamsAreRefused) {
  // Nine rows with row 4 deleted give a row count of 9, a live count of 8 and two bitmap bytes.
  // The patches below rely on these numbers.
  CreateAndOpen(TableSchema({{u"n", u"DWORD"}, {u"t", u"WSTRING"}, {u"x", u"XML"}}));
  for (int i = 0; i < 9; ++i) ASSERT_EQ(AddRow({CVariant::I4(i), Text(u"t")}), i);
  ASSERT_EQ(m_table->DeleteRecord(4), 1);
  FlushAndCheck();
  m_table.reset();
  const std::vector<uint8_t> root = Item(u"T.Root");
  const std::vector<uint8_t> rows = Item(u"T.Data");
  // The byte vector is taken by value, so each case changes a copy and differs from the good
  // stream in one place only.
  const auto patched = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    orvi::StoreLE32(bytes.data() + at, value);
    return bytes;
  };
  const auto renamed = [](std::vector<uint8_t> bytes, size_t at, char16_t name) {
    orvi::StoreLE16(bytes.data() + at, name);  // a one-letter name: its terminator stays
    return bytes;
  };
  std::vector<uint8_t> lowerTag = root;
  lowerTag[0] = 'o';
  std::vector<uint8_t> wrongData = Item(u"T.t.data");
  wrongData[0] = 'X';
  std::vector<uint8_t> longer = rows;
  longer.push_back(0);
  std::vector<uint8_t> bitmapLies = root;
  // The last two bytes are the bitmap, and the first of them holds the bit of row 4. With it
  // cleared, nine rows look live against a stored count of 8.
  bitmapLies[bitmapLies.size() - 2] = 0;  // no row deleted, but eight live
  // The third descriptor starts at 820. Within a descriptor the name is at 0, the type at 240, the
  // index item at 256 and the index kind at 260. In the header the table's name is at 32, the live
  // count at 276 and the column count at 280.
  const size_t xDesc = 292 + 2 * 264;
  const CString rootLog = FormatText(u"表的根文件不正确--%d", m_root);
  // The column count is tried twice. Four descriptors would need 1348 bytes where the stream has
  // 1086, and 0x7FFFFFFF times 264 doesn't fit 32 bits, so a size worked out in an int would
  // overflow before it could be compared.
  struct Case {
    const char* what;
    CString item;
    std::vector<uint8_t> bytes;
    std::vector<CString> logged;
  } cases[] = {
      {"a root of 291 bytes", u"T.Root", std::vector<uint8_t>(root.begin(), root.begin() + 291), {rootLog}},
      {"a tag in other case", u"T.Root", lowerTag, {rootLog}},
      // The stored name goes into the paths of the table's files.
      {"a table name that is a separator", u"T.Root", renamed(root, 32, u'/'), {rootLog}},
      {"an empty table name", u"T.Root", renamed(root, 32, 0), {rootLog}},
      {"descriptors past the end", u"T.Root", patched(root, 280, 4), {rootLog}},
      {"a huge column count", u"T.Root", patched(root, 280, 0x7FFFFFFF), {rootLog}},
      {"more live rows than rows", u"T.Root", patched(root, 276, 11), {rootLog}},
      {"a bitmap against the live count", u"T.Root", bitmapLies, {rootLog}},
      {"an unknown column type", u"T.Root", patched(root, 292 + 240, 99), {rootLog}},
      {"two columns named alike", u"T.Root", renamed(root, 292 + 264, u'N'), {rootLog}},
      {"a row store a byte long", u"T.Data", longer, {u"表的索引数据长度不正确"}},
      {"a data stream with a wrong tag",
       u"T.t.data",
       wrongData,
       {u"表的列数据不正确--t", FormatText(u"表的列数据不正确--%d--1", m_root)}},
      {"an index item with no index",
       u"T.Root",
       patched(root, xDesc + 256, 3),
       {FormatText(u"表的索引不正确--%d--2", m_root)}},
      {"a sorted column with no index item",
       u"T.Root",
       patched(root, 292 + 264 + 260, INDEX_SORT),
       {FormatText(u"表的索引不正确--%d--1", m_root)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Many cases expect the same text, so the search starts where the log ended before this case.
    // Otherwise a message of an earlier case would pass for this one's.
    const size_t before = Logged().size();
    EXPECT_EQ(OpenWith(c.item, c.bytes), 0);
    for (const CString& text : c.logged) EXPECT_NE(Logged().find(text.ToUtf8(), before), std::string::npos) << text;
  }
  Reopen();
  EXPECT_EQ(m_table->GetRecordCount(), 8);
}

TEST_F(StoreTableOpen, FlushWritesTheHeaderLastAndReportsFailedWrites) {
  orvi::test::CWatchedItemStore watched(m_store.get());
  m_root = CStoreTable::Create(u"T", TableSchema({{u"n", u"DWORD"}, {u"t", u"WSTRING", u"cache='DATA'"}}), &watched);
  // Declared after the watched store, so it is destroyed first. Its destructor closes the table
  // through that store, which must still exist then.
  CStoreTable table;
  ASSERT_EQ(table.Open(&watched, m_root), 1);
  std::unique_ptr<CStoreRecord> record = table.NewRecord();
  record->SetField(u"n", CVariant::I4(1));
  record->SetField(u"t", Text(u"cached"));
  ASSERT_EQ(table.AddRecord(*record, 1), 0);
  watched.writes.clear();
  ASSERT_EQ(table.Flush(), 1);
  ASSERT_FALSE(watched.writes.empty());
  EXPECT_EQ(watched.writes.back(), m_root);
  EXPECT_EQ(std::count(watched.writes.begin(), watched.writes.end(), m_root), 2) << "the bitmap, then the header";

  // A failed write of the cached column: the flush fails, the header is not written and the
  // table stays dirty.
  ASSERT_EQ(table.SetValue(0, 1, Text(u"changed")), 1);
  watched.writes.clear();
  watched.failingItems = {m_store->IdOfName(u"T.t.data")};
  EXPECT_EQ(table.Flush(), 0);
  EXPECT_TRUE(table.IsDirty());
  EXPECT_EQ(std::count(watched.writes.begin(), watched.writes.end(), m_root), 0);
  watched.failingItems.clear();
  // Nothing of the change was dropped by the failed flush, so a repeated one writes it without the
  // value being set again.
  EXPECT_EQ(table.Flush(), 1);
  EXPECT_TRUE(CheckStoreTable(&watched, m_root));
}

}  // namespace

// The row store is read in pages as rows are used: rows of pages never read must survive a
// change elsewhere, appended rows and the flush that writes from the first change on.
class RowStorePages : public WithTableStore {
 protected:
  static constexpr int kRows = 5000;  // 20 bytes a row: several pages of stored rows

  void SetUp() override {
    WithTableStore::SetUp();
    CreateAndOpen(TableSchema({{u"n", u"DWORD"}, {u"t", u"WSTRING"}, {u"c", u"WSTRING_FIXED[6]"}}));
    for (int row = 0; row < kRows; ++row) {
      ASSERT_EQ(AddRow({CVariant::I4(row * 7), Text(row % 2 ? u"odd" : u"even"), Text(u"code")}), row);
    }
    FlushAndCheck();
    Reopen();
  }

  // Expects the number row * 7 unless changed lists another for that row, and the text by the
  // row's parity. Every row is read, deleted ones too, since those keep their values.
  void ExpectRows(CStoreTable* table, const std::vector<std::pair<int, int32_t>>& changed) {
    for (int row = 0; row < table->GetRowCount(); ++row) {
      int32_t expected = row * 7;
      for (const auto& [at, value] : changed) expected = at == row ? value : expected;
      ASSERT_EQ(table->GetValue(0, row).GetI4(), expected) << row;
      ASSERT_EQ(table->GetValue(1, row).GetBstr(), row % 2 ? u"odd" : u"even") << row;
    }
  }
};

TEST_F(RowStorePages, ChangesInUnreadPagesKeepTheStoredRows) {
  // Cells changed before any other row of their pages is read, one of each width kind, then
  // rows appended: everything from the first change on is written back.
  ASSERT_EQ(m_table->SetValue(kRows - 1, 0, CVariant::I4(-1)), 1);
  ASSERT_EQ(m_table->SetValue(1200, 0, CVariant::I4(-2)), 1);
  ASSERT_EQ(m_table->SetValue(1201, 2, Text(u"new")), 1);
  // The new row follows the pattern of the stored ones, 5000 * 7 and "even", so ExpectRows can
  // check it without an exception.
  ASSERT_EQ(AddRow({CVariant::I4(kRows * 7), Text(kRows % 2 ? u"odd" : u"even"), Text(u"code")}), kRows);
  ASSERT_EQ(m_table->DeleteRecord(3000), 1);
  FlushAndCheck();
  Reopen();
  EXPECT_EQ(m_table->GetRowCount(), kRows + 1);
  EXPECT_EQ(m_table->GetValue(2, 1201).GetBstr(), u"new");
  EXPECT_EQ(m_table->GetValue(2, 1202).GetBstr(), u"code");
  EXPECT_FALSE(m_table->IsLiveRow(3000));
  ExpectRows(m_table.get(), {{kRows - 1, -1}, {1200, -2}});
}

TEST_F(RowStorePages, AnUnreadablePageIsReportedWhenReadAndNothingIsWritten) {
  orvi::test::CWatchedItemStore watched(m_store.get());
  CStoreTable table;
  ASSERT_EQ(table.Open(&watched, m_root), 1);
  EXPECT_EQ(table.GetValue(0, 10).GetI4(), 70);  // a page read while the store reads
  // Reads of the row store fail from here on, but the page with row 10 is already in memory. Row
  // 11 still gives 77 from it, whereas row 4000, 80000 bytes into the rows, needs a page not read
  // yet and gives 0 instead of 28000.
  watched.failingReads = {m_store->IdOfName(u"T.Data")};
  EXPECT_FALSE(WasLogged(u"表的索引数据不正确"));
  EXPECT_EQ(table.GetValue(0, 4000).GetI4(), 0);
  EXPECT_TRUE(WasLogged(u"表的索引数据不正确")) << Logged();
  EXPECT_TRUE(table.GetFixedColumn()->IsDamaged());
  EXPECT_EQ(table.GetValue(0, 11).GetI4(), 77) << "pages read before stay";

  // Changes stay in memory: the flush refuses and writes nothing, also once reads work again.
  ASSERT_EQ(table.SetValue(5, 0, CVariant::I4(1)), 1);
  watched.writes.clear();
  // Row 4000's page holds no stored data now, so writing from row 5 on would put wrong bytes over
  // good rows. The damage lasts until the table is closed, which is why Close fails too although
  // reads work again.
  EXPECT_EQ(table.Flush(), 0);
  watched.failingReads.clear();
  EXPECT_EQ(table.Close(), 0);
  EXPECT_TRUE(watched.writes.empty());
  Reopen();
  // No exception is listed for row 5: it must hold its stored 35, not the 1 set above.
  ExpectRows(m_table.get(), {});
}
