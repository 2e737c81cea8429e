// Damaged sort, key-sort and hash-sort streams: the table refuses to open, logs the column, and
// rewrites nothing.
#include <gtest/gtest.h>

#include <functional>

#include "platform/byte_order.h"
#include "storage/tables/table_fixture_for_tests.h"

namespace {

using orvi::test::TableSchema;

using Bytes = std::vector<uint8_t>;

void SetI32(Bytes* bytes, size_t at, int32_t value) {
  orvi::StoreLE32(bytes->data() + at, static_cast<uint32_t>(value));
}

// Rows 0 to 3 hold 5, 7, 7, 9 in three columns, one per kind; row 1 is deleted.
class SortedIndexOpen : public orvi::test::WithTableStore {
 protected:
  void SetUp() override {
    WithTableStore::SetUp();
    CreateAndOpen(TableSchema({{u"s", u"DWORD", u"indextype='SORT'"},
                               {u"k", u"DWORD", u"indextype='KEYSORT'"},
                               {u"h", u"DWORD", u"indextype='HASHSORT'"}}));
    for (int32_t key : {5, 7, 7, 9}) ASSERT_GE(AddRow({CVariant::I4(key), CVariant::I4(key), CVariant::I4(key)}), 0);
    ASSERT_EQ(m_table->DeleteRecord(1), 1);
    FlushAndCheck();
    m_table.reset();
  }
};

TEST_F(SortedIndexOpen, RefusesDamagedStreams) {
  // Sort body: rows 0, 2, 3 at 36. Key-sort: K = 3 at 36, groups {5,0,1} {7,1,1} {9,2,1} at 40,
  // rows 0, 2, 3 at 76. Hash-sort: 101 at 36, bucket b at 40 + 12b (5, 7 and 9 in buckets 5, 7,
  // 9), rows 0, 2, 3 at 1252.
  struct Case {
    const char* what;
    const char16_t* column;
    std::function<void(Bytes*)> damage;
  } cases[] = {
      {"sort: count above the live rows", u"s",
       [](Bytes* b) {
         SetI32(b, 0, 4);
         b->resize(b->size() + 4);
       }},
      {"sort: one byte more", u"s", [](Bytes* b) { b->push_back(0); }},
      {"sort: tag", u"s", [](Bytes* b) { (*b)[4] ^= 1; }},
      {"sort: short header", u"s", [](Bytes* b) { b->resize(35); }},
      {"sort: row at the row count", u"s", [](Bytes* b) { SetI32(b, 44, 4); }},
      {"sort: a deleted row", u"s", [](Bytes* b) { SetI32(b, 44, 1); }},
      {"sort: a row twice", u"s", [](Bytes* b) { SetI32(b, 44, 0); }},
      {"key-sort: count below the live rows", u"k", [](Bytes* b) { SetI32(b, 0, 2); }},
      {"key-sort: K past the stream", u"k", [](Bytes* b) { SetI32(b, 36, 9); }},
      {"key-sort: keys out of order", u"k", [](Bytes* b) { SetI32(b, 52, 4); }},
      {"key-sort: group past the rows", u"k", [](Bytes* b) { SetI32(b, 68, 3); }},
      {"key-sort: negative row", u"k", [](Bytes* b) { SetI32(b, 76, -1); }},
      {"key-sort: a deleted row", u"k", [](Bytes* b) { SetI32(b, 80, 1); }},
      {"key-sort: a row twice", u"k", [](Bytes* b) { SetI32(b, 80, 0); }},
      {"key-sort: short of its rows", u"k", [](Bytes* b) { b->resize(b->size() - 1); }},
      {"hash-sort: bucket count", u"h", [](Bytes* b) { SetI32(b, 36, 100); }},
      {"hash-sort: bucket numbered otherwise", u"h", [](Bytes* b) { SetI32(b, 40 + 12 * 5, 6); }},
      {"hash-sort: buckets overlap", u"h", [](Bytes* b) { SetI32(b, 40 + 12 * 7 + 4, 0); }},
      {"hash-sort: counts do not add up", u"h", [](Bytes* b) { SetI32(b, 40 + 12 * 9 + 8, 0); }},
      {"hash-sort: a deleted row", u"h", [](Bytes* b) { SetI32(b, 1256, 1); }},
      {"hash-sort: a row twice", u"h", [](Bytes* b) { SetI32(b, 1256, 0); }},
      {"hash-sort: row at the row count", u"h", [](Bytes* b) { SetI32(b, 1256, 4); }},
      {"hash-sort: short of its rows", u"h", [](Bytes* b) { b->resize(1252 + 8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CString stream = CString(u"dbBook1_T_") + c.column + u".idx";
    const Bytes sound = Item(stream);
    Bytes damaged = sound;
    c.damage(&damaged);
    PutItem(stream, damaged);
    const Bytes root = Item(u"T.Root");
    CStoreTable table;
    EXPECT_EQ(table.Open(m_store.get(), m_root), 0);
    EXPECT_TRUE(WasLogged(CString(u"表的索引数据不正确--") + c.column)) << Logged();
    EXPECT_FALSE(table.IsOpen());
    EXPECT_EQ(Item(stream), damaged) << "nothing rewritten";
    EXPECT_EQ(Item(u"T.Root"), root);
    PutItem(stream, sound);
  }
  Reopen();
  CString problem;
  EXPECT_TRUE(CheckStoreTable(m_store.get(), m_root, &problem)) << problem;
}

}  // namespace
