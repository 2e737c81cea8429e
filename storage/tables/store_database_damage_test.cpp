// Damaged database and table files: each fails to open with its message, opens nothing, and
// leaves every file as it was, whether opened for reading (on a file system that refuses every
// write) or for writing.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "storage/tables/database_fixture_for_tests.h"
#include "storage/tables/database_header.h"
#include "tests/support/read_only_file_system.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the value little-endian over four bytes already there: -1 goes in as FF FF FF FF. It
// neither grows the vector nor checks the range, so at + 4 must lie within it.
void SetLE32(Bytes* bytes, size_t at, int32_t value) {
  orvi::StoreLE32(bytes->data() + at, static_cast<uint32_t>(value));
}

// One way to spoil a stored item. The part of the item name before the first dot must be the
// table's name, since the test builds the name of the root item from it.
struct Damage {
  const char* what;
  const char16_t* item;
  std::function<void(Bytes*)> change;
  // The messages the open logs; "{root}" stands for the root item of the table the item belongs to.
  std::vector<std::u16string> messages;
};

// Header cases edit the table count at 272 and the ids from 276, four bytes each: with two tables,
// a count of 3 asks for an id past the end, and copying 276 over 280 lists the first table twice.
// The root sizes sit one byte under a limit: 291 under 292, and 292 + 2 * 264 - 1 = 819 under the
// end of two descriptors. The number in the last message of a table case is its place in the
// directory, 0 for metadata and 1 for content.
const Damage kDamages[] = {
    {"header tag", u"Database.Header", [](Bytes* b) { (*b)[0] ^= 1; }, {u"数据库头不正确--/db/dbBook1.storage"}},
    {"table count past the stream",
     u"Database.Header",
     [](Bytes* b) { SetLE32(b, 272, 3); },
     {u"数据库头不正确--/db/dbBook1.storage"}},
    {"negative table count",
     u"Database.Header",
     [](Bytes* b) { SetLE32(b, 272, -1); },
     {u"数据库头不正确--/db/dbBook1.storage"}},
    {"table listed twice",
     u"Database.Header",
     [](Bytes* b) { SetLE32(b, 280, orvi::LoadLE32(b->data() + 276)); },
     {u"数据库头不正确--/db/dbBook1.storage"}},
    {"table id 0", u"Database.Header", [](Bytes* b) { SetLE32(b, 280, 0); }, {u"数据库头不正确--/db/dbBook1.storage"}},
    {"short header",
     u"Database.Header",
     [](Bytes* b) { b->resize(DATABASE_HEADER_BYTES - 1); },
     {u"不能打开文件--/db/dbBook1.storage[Database.Header]"}},
    {"short root of the first table",
     u"metadata.Root",
     [](Bytes* b) { b->resize(291); },
     {u"表的根文件不正确--{root}", u"表不正确--0"}},
    {"short root", u"content.Root", [](Bytes* b) { b->resize(291); }, {u"表的根文件不正确--{root}", u"表不正确--1"}},
    {"root short of its descriptors",
     u"content.Root",
     [](Bytes* b) { b->resize(292 + 2 * 264 - 1); },
     {u"表的根文件不正确--{root}", u"表不正确--1"}},
    {"root tag in other case",
     u"content.Root",
     [](Bytes* b) { (*b)[0] = 'o'; },
     {u"表的根文件不正确--{root}", u"表不正确--1"}},
    {"live count past the rows",
     u"content.Root",
     [](Bytes* b) { SetLE32(b, 276, 4); },
     {u"表的根文件不正确--{root}", u"表不正确--1"}},
    {"bitmap against the live count",
     u"content.Root",
     [](Bytes* b) { b->back() = 0; },
     {u"表的根文件不正确--{root}", u"表不正确--1"}},
    {"row store one byte long",
     u"content.Data",
     [](Bytes* b) { b->push_back(0); },
     {u"表的索引数据长度不正确", u"表不正确--1"}},
    {"row store short", u"content.Data", [](Bytes* b) { b->pop_back(); }, {u"表的索引数据长度不正确", u"表不正确--1"}},
    {"row store tag", u"content.Data", [](Bytes* b) { (*b)[2] ^= 1; }, {u"表的索引数据不正确", u"表不正确--1"}},
    {"short data stream",
     u"content.text.data",
     [](Bytes* b) { b->resize(31); },
     {u"表的列数据不正确--text", u"表的列数据不正确--{root}--1", u"表不正确--1"}},
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.what; }

class DamagedDatabase : public orvi::test::WithDatabase, public ::testing::WithParamInterface<Damage> {
 protected:
  // Every file but the log, with its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const std::string& path : m_fs.ListTree()) {
      // Paths ending in a slash are folders. The log is left out because each refused open adds to
      // it.
      if (path != kLogPath && path.back() != '/') files[path] = m_fs.GetFile(path).value_or(std::string());
    }
    return files;
  }

  // Opens the database with flags, which must fail with every message of the damage, opening
  // nothing.
  void ExpectRefused(int flags, const std::vector<std::u16string>& messages) {
    // Only entries past this point count, so the second open of a test cannot pass on messages
    // logged by the first.
    const size_t logged = Logged().size();
    CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
    EXPECT_EQ(db.Open(kPath, flags), 0);
    EXPECT_FALSE(db.IsOpen());
    // For damage in content, metadata has already been opened and must be dropped again.
    EXPECT_EQ(db.GetTableCount(), 0);
    EXPECT_EQ(db.GetName(), u"");
    // The cause is damage, said of the database's file, not of the file layer.
    EXPECT_EQ(db.OpenStatus().kind(), StoreStatusKind::kDamaged) << db.OpenStatus().Text().ToUtf8();
    EXPECT_EQ(db.OpenStatus().File(), CString(kPath)) << db.OpenStatus().Text().ToUtf8();
    const std::string entries = Logged().substr(logged);
    for (const std::u16string& message : messages) {
      EXPECT_NE(entries.find(CString(message).ToUtf8()), std::string::npos) << CString(message).ToUtf8() << "\n"
                                                                            << entries;
    }
  }
};

TEST_P(DamagedDatabase, FailsToOpenAndWritesNothing) {
  const Damage& damage = GetParam();
  MakeTwoTables();
  std::vector<std::u16string> messages = damage.messages;
  std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
  ASSERT_EQ(store->Open(kPath, OPEN_READ), 1);
  const std::u16string_view item(damage.item);
  // "content.text.data" gives "content". "Database.Header" gives "Database", whose root id goes
  // unused because the header messages have no "{root}".
  const CString table(item.substr(0, item.find(u'.')));
  const std::u16string root = FormatText(u"%d", store->IdOfName(table + u".Root")).str();
  // The reading store is let go before EditItem changes the file.
  store.reset();
  for (std::u16string& message : messages) {
    if (const size_t at = message.find(u"{root}"); at != std::u16string::npos) message.replace(at, 6, root);
  }
  EditItem(damage.item, damage.change);
  // Taken after the damage is done, so a difference can only come from the opens below.
  const std::map<std::string, std::string> before = Files();
  {
    orvi::test::ReadOnlyFileSystem readOnly(m_fs);
    orvi::ScopedFileSystem scope(readOnly);
    ExpectRefused(OPEN_READ, messages);
    // A read-only open must not even try to open a file for writing; a refused try could otherwise
    // go unnoticed.
    EXPECT_EQ(readOnly.RefusedOpens(), 0);
  }
  // Here writes would succeed, so only the comparison of the files can reveal one.
  ExpectRefused(OPEN_READWRITE, messages);
  EXPECT_TRUE(Files() == before) << "a refused open changed a file";
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedDatabase, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                           std::string name;
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so "table id 0" becomes "table_id_0". Two cases must still differ
                           // after that.
                           for (const char* c = info.param.what; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                           return name;
                         });

}  // namespace
