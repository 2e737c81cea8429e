/*
 * Tests the shared header of column index streams against a real store made by the fixture. One
 * test creates a stream and reads its raw bytes back; the other overwrites the item with good and
 * bad headers and checks both the result of the open and the log.
 */
#include "storage/tables/column_index_file.h"

#include <gtest/gtest.h>

#include "platform/byte_order.h"
#include "storage/tables/stream_tag.h"
#include "storage/tables/table_fixture_for_tests.h"

namespace {

using orvi::test::WithTableStore;

class ColumnIndexFile : public WithTableStore {};

TEST_F(ColumnIndexFile, ANewStreamIsItsHeaderWithCountZero) {
  const int id = CreateColumnIndexFile(m_store.get(), u"T", u"C");
  ASSERT_GT(id, 0);
  EXPECT_EQ(m_store->NameOfId(id), u"dbBook1_T_C.idx");
  const std::vector<uint8_t> bytes = Item(u"dbBook1_T_C.idx");
  ASSERT_EQ(bytes.size(), 36u);
  EXPECT_EQ(orvi::LoadLE32(bytes.data()), 0u);
  EXPECT_EQ(orvi::LoadUtf16LEToZero(bytes.data() + 4, 16), u"澄岳列索引1.0");
  EXPECT_EQ(CreateColumnIndexFile(m_store.get(), u"t", u"c"), -1) << "the name is taken, ignoring case";

  int32_t count = -1;
  EXPECT_NE(OpenColumnIndexStream(m_store.get(), id, u"C", &count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(ColumnIndexFile, TheOpenCheckRefusesWhatNoKindCanRead) {
  const int id = CreateColumnIndexFile(m_store.get(), u"T", u"C");
  std::vector<uint8_t> good = Item(u"dbBook1_T_C.idx");
  // A count other than 0 shows that the open reads the count from the stream.
  orvi::StoreLE32(good.data(), 7);
  std::vector<uint8_t> wrongTag = good;
  // Byte 4 is the first byte of the tag, just after the four count bytes.
  wrongTag[4] = 'X';
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool opens;
  } cases[] = {
      {"the header with count 7", good, true},
      {"35 bytes", std::vector<uint8_t>(good.begin(), good.end() - 1), false},
      {"a wrong tag", wrongTag, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutItem(u"dbBook1_T_C.idx", c.bytes);
    // The log grows from case to case, so the search starts at its present end and finds messages
    // of this case alone.
    const size_t before = Logged().size();
    int32_t count = -1;
    EXPECT_EQ(OpenColumnIndexStream(m_store.get(), id, u"C", &count) != nullptr, c.opens);
    if (c.opens) {
      EXPECT_EQ(count, 7);
    }
    EXPECT_EQ(Logged().substr(before).find("表的索引数据不正确--C") != std::string::npos, !c.opens);
  }
  int32_t count = -1;
  EXPECT_EQ(OpenColumnIndexStream(m_store.get(), 999, u"C", &count), nullptr) << "a missing item";
}

}  // namespace
