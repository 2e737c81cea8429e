/*
 * Exercises the whole-item readers, exporters and unpackers against an in-memory store whose items
 * can be made to deliver short reads. A test puts items in, may limit one item's reads, calls a
 * helper and compares the bytes, text or files that result. The limit has to be set before the
 * helper runs, because opening an item copies it into the stream. A counter in the store follows
 * the streams alive, so a final zero shows that none outlived its helper. The export and
 * packed-item tests also run over a file system double that can inject failures, list what was
 * left behind and count calls.
 */
#include "storage/containers/store_item_helpers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "platform/file_system.h"
#include "storage/containers/memory_stream_for_tests.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::FsCall;

// A store of items in memory: enough of CItemStore for the whole-item helpers.
class FakeItemStore : public CItemStore {
 public:
  FakeItemStore() : CItemStore(STORE_KIND_SEGMENTED) {}

  struct Item {
    CString name;
    // Shared with the streams opened on the item, so a stream still has its bytes after the item
    // is deleted.
    std::shared_ptr<std::vector<uint8_t>> bytes = std::make_shared<std::vector<uint8_t>>();
    int readLimit = -1;  // a damaged item delivers no more than this per read
  };

  // Does not look for an existing name: a second Put of the same name adds another item under a
  // new id.
  int Put(const CString& name, const std::string& bytes) {
    const int id = AddNamedItem(name, 0);
    m_items[id].bytes->assign(bytes.begin(), bytes.end());
    return id;
  }
  // at() throws for an unknown id instead of quietly creating an item as operator[] would.
  Item& ItemOf(int id) { return m_items.at(id); }
  // Each stream keeps this member's address, so the store must outlive the streams it hands out.
  int openStreams = 0;

  std::unique_ptr<CStream> OpenItem(int id) override {
    auto it = m_items.find(id);
    if (it == m_items.end()) return nullptr;
    auto stream = std::make_unique<CountedStream>(it->second.bytes, &openStreams);
    // Copied at open time; changing the item's limit later does not affect a stream already open.
    stream->readLimit = it->second.readLimit;
    return stream;
  }
  int AddItem(int contiguous) override { return AddNamedItem(CString(), contiguous); }
  int AddNamedItem(const CString& name, int) override {
    m_items[++m_lastId].name = name;
    return m_lastId;
  }
  int DeleteItem(int id) override { return m_items.erase(id) ? 1 : 0; }
  int IndexOfId(int) override { return -1; }
  CString NameOfId(int id) override { return m_items.count(id) ? m_items[id].name : CString(); }
  std::vector<CString> ListNames() override { return {}; }
  int Close() override { return 1; }
  // The map runs in id order, so among equal names the lowest id wins. Case is ignored, and an
  // empty name matches nothing, which keeps the unnamed items of AddItem from being found.
  int IdOfName(const CString& name) override {
    for (auto& [id, item] : m_items) {
      if (!name.IsEmpty() && item.name.CompareNoCase(name) == 0) return id;
    }
    return -1;
  }
  int IdAt(int) override { return -1; }
  int Count() override { return static_cast<int>(m_items.size()); }
  int IsOpen() override { return 1; }
  int Open(const CString&, int) override { return 1; }
  int Flush() override { return 1; }

 private:
  // Counts the streams alive, so a test sees every path delete its stream.
  class CountedStream : public CMemoryStream {
   public:
    CountedStream(std::shared_ptr<std::vector<uint8_t>> bytes, int* count)
        : CMemoryStream(std::move(bytes)), m_count(count) {
      ++*m_count;
    }
    ~CountedStream() override { --*m_count; }

   private:
    int* m_count;
  };

  std::map<int, Item> m_items;
  // Incremented before use, so the first item gets id 4; ids of deleted items are not used again.
  int m_lastId = 3;
};

// Builds the string byte by byte, so zero bytes are kept where a plain literal would end at the
// first one.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// Reads through the real file system, not the double, so loading a fixture does not add to the
// calls the packed-item tests count. EXPECT is used because ASSERT needs a function returning
// void.
std::string Fixture(const std::string& relative) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(orvi::ReadWholeFile(orvi::GetPosixFileSystem(), orvi::test::SourceDir() + "/" + relative, &bytes))
      << relative;
  return std::string(bytes.begin(), bytes.end());
}

TEST(ReadStoreItemTextTest, SkipsTheMarkAndKeepsWholeUnits) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {Bytes({0xFF, 0xFE, 0x61, 0x00, 0x62, 0x00}), u"ab"},
      {"", u""},
      {Bytes({0xFF}), u""},
      {Bytes({0xFF, 0xFE}), u""},
      {Bytes({0x00, 0x00, 0x61, 0x00, 0x2D, 0x4E, 0x7A}), u"a\u4E2D"},  // 7 bytes: the trailing byte is dropped
      {Bytes({0xFF, 0xFE, 0x61, 0x00, 0x00, 0x00, 0x62, 0x00}), u"a"},  // the text ends at a zero unit
  };
  FakeItemStore store;
  for (const Case& c : cases) {
    // Without this the previous case's item, having the lower id, would be found again. In the
    // first round IdOfName gives -1 and the delete does nothing.
    store.DeleteItem(store.IdOfName(u"text"));
    store.Put(u"text", c.bytes);
    // Looked up in another case than it was stored, so the lookup's disregard of case is covered
    // too.
    EXPECT_EQ(ReadStoreItemText(&store, u"TEXT").str(), c.text) << c.bytes.size() << " bytes";
  }
  EXPECT_EQ(ReadStoreItemText(&store, u"missing"), u"");
  EXPECT_EQ(ReadStoreItemText(nullptr, u"text"), u"");
  // An item that cannot be read whole gives no text.
  const int id = store.Put(u"damaged", Bytes({0xFF, 0xFE, 0x61, 0x00, 0x62, 0x00}));
  // 3 of the 6 bytes arrive: enough for the mark and half a unit, yet the result must be "" and
  // not a partial text.
  store.ItemOf(id).readLimit = 3;
  EXPECT_EQ(ReadStoreItemText(&store, u"damaged"), u"");
  EXPECT_EQ(store.openStreams, 0);
}

TEST(ReadStoreItemBlockTest, WholeItemsEmptyItemsAndFailures) {
  FakeItemStore store;
  store.Put(u"empty", "");
  store.Put(u"data", "0123456789");
  const int damaged = store.Put(u"damaged", "0123456789");
  store.ItemOf(damaged).readLimit = 4;

  std::unique_ptr<CByteBlock> empty = ReadStoreItemBlock(&store, u"empty");
  ASSERT_NE(empty, nullptr);
  // Null data inside a non-null block is what separates this item from the missing one below.
  EXPECT_EQ(empty->data, nullptr);
  EXPECT_EQ(empty->length, 0);
  std::unique_ptr<CByteBlock> data = ReadStoreItemBlock(&store, u"data");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data->data.get()), static_cast<size_t>(data->length)), "0123456789");
  EXPECT_EQ(ReadStoreItemBlock(&store, u"damaged"), nullptr);
  EXPECT_EQ(ReadStoreItemBlock(&store, u"missing"), nullptr);
  EXPECT_EQ(store.openStreams, 0);
}

// A stream that claims a size it does not hold: the readers must refuse it before allocating.
class ClaimedSizeStream : public CMemoryStream {
 public:
  explicit ClaimedSizeStream(int64_t size) : m_size(size) {}
  int64_t GetSize() override { return m_size; }

 private:
  int64_t m_size;
};

TEST(ReadWholeStreamTest, ReadsWholeStreamsUpToTheCap) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3});
  CMemoryStream data(bytes);
  std::vector<uint8_t> read;
  ASSERT_TRUE(ReadWholeStream(&data, &read));
  EXPECT_EQ(read, *bytes);
  CMemoryStream empty;
  // The vector still holds three bytes from the read above, so this also checks that an empty
  // stream clears it.
  EXPECT_TRUE(ReadWholeStream(&empty, &read));
  EXPECT_TRUE(read.empty());
  data.readLimit = 2;
  EXPECT_FALSE(ReadWholeStream(&data, &read));
  // One byte over the cap, a size that fits an int but is still over the cap, and a negative size.
  for (const int64_t size : {MAX_WHOLE_ITEM_SIZE + 1, int64_t{INT32_MAX}, int64_t{-1}}) {
    ClaimedSizeStream claimed(size);
    EXPECT_FALSE(ReadWholeStream(&claimed, &read)) << size;
    // No read may be tried: the refusal has to come from the claimed size alone.
    EXPECT_EQ(claimed.reads, 0) << size;
  }
}

class ExportStoreItemTest : public orvi::test::WithFaultFileSystem {
 protected:
  // The exports need an existing folder; /nofolder is left out on purpose for the failure test.
  void SetUp() override { m_fs.PutFolder("/out"); }
  FakeItemStore m_store;
};

TEST_F(ExportStoreItemTest, CopiesTheWholeItem) {
  // Longer than three copy pieces of 65536, so the loop runs four times and ends with a short
  // piece of 3392 bytes.
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  const int id = m_store.Put(u"big", big);
  m_store.Put(u"empty", "");
  EXPECT_EQ(ExportStoreItem(&m_store, u"big", u"/out/big.dat"), 1);
  EXPECT_EQ(m_fs.GetFile("/out/big.dat"), big);
  EXPECT_EQ(ExportStoreItemById(&m_store, id, u"/out/again.dat"), 1);
  EXPECT_EQ(m_fs.GetFile("/out/again.dat"), big);
  EXPECT_EQ(ExportStoreItem(&m_store, u"empty", u"/out/empty.dat"), 1);
  EXPECT_EQ(m_fs.GetFile("/out/empty.dat"), "");
  EXPECT_EQ(m_store.openStreams, 0);
}

TEST_F(ExportStoreItemTest, FailuresCreateNoFile) {
  const int id = m_store.Put(u"item", std::string(10000, 'x'));
  EXPECT_EQ(ExportStoreItem(&m_store, u"missing", u"/out/a.dat"), 0);
  EXPECT_EQ(ExportStoreItemById(&m_store, 999, u"/out/a.dat"), 0);
  EXPECT_EQ(ExportStoreItemById(&m_store, -1, u"/out/a.dat"), 0);
  EXPECT_EQ(ExportStoreItem(&m_store, u"item", u"/nofolder/a.dat"), 0);
  m_fs.FailCall(FsCall::kWrite, 1);
  EXPECT_EQ(ExportStoreItem(&m_store, u"item", u"/out/a.dat"), 0);
  // The first piece asks for all 10000 bytes and gets 100, so the copy stops after the writer has
  // begun.
  m_store.ItemOf(id).readLimit = 100;  // a short copy
  EXPECT_EQ(ExportStoreItem(&m_store, u"item", u"/out/a.dat"), 0);
  // Only the folder is left, so neither a target nor a temporary file survived any of the failures
  // above.
  EXPECT_EQ(m_fs.ListTree(), std::vector<std::string>{"/out/"});
  EXPECT_EQ(m_store.openStreams, 0);
  EXPECT_EQ(m_fs.OpenHandleCount(), 0);
}

TEST_F(ExportStoreItemTest, AFailedCopyKeepsTheOldTarget) {
  const int id = m_store.Put(u"item", "new content");
  m_fs.PutFile("/out/a.dat", "old");
  // 2 of 11 bytes arrive, so the export returns before Commit, the step that would replace the old
  // file.
  m_store.ItemOf(id).readLimit = 2;
  EXPECT_EQ(ExportStoreItem(&m_store, u"item", u"/out/a.dat"), 0);
  EXPECT_EQ(m_fs.GetFile("/out/a.dat"), "old");
}

TEST_F(ExportStoreItemTest, StreamCopyInCommitModeSurvivesACrash) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(300000, 'q');
  CMemoryStream source(bytes);
  // The commit argument makes the writer sync the file and its folder, which the copy needs to
  // outlive the crash below. 300000 bytes also span several pieces.
  ASSERT_TRUE(ExportStreamToFile(&source, u"/out/copy.dat", true));
  m_fs.Crash();
  EXPECT_EQ(m_fs.GetFile("/out/copy.dat"), std::string(300000, 'q'));
  // A closed source is refused before the writer begins, so no file appears at the target.
  source.open = false;
  EXPECT_FALSE(ExportStreamToFile(&source, u"/out/closed.dat", true));
  EXPECT_FALSE(ExportStreamToFile(nullptr, u"/out/closed.dat", true));
  EXPECT_FALSE(m_fs.Exists("/out/closed.dat"));
}

// The opposite of a failed ExportStoreItem: here the old target is gone even though nothing could
// replace it.
TEST_F(ExportStoreItemTest, ExtractDeletesTheTargetEvenWhenTheStoreDoesNotOpen) {
  m_fs.PutFile("/out/target.dat", "old");
  EXPECT_FALSE(ExtractStoreItemToFile(u"/out/missing-store.dat", u"item", u"/out/target.dat"));
  EXPECT_FALSE(m_fs.Exists("/out/target.dat"));
}

// Needs the file system double only to show that unpacking makes no file system calls.
class ReadPackedStoreItemTest : public orvi::test::WithFaultFileSystem {};

TEST_F(ReadPackedStoreItemTest, InflatesStoredAndDeflatedArchivesInMemory) {
  const std::string source = Fixture("storage/containers/testdata/metadata.xml");
  ASSERT_GT(source.size(), 2u);
  // Derived as the reader does it: skip two bytes, then take whole units, so an odd trailing byte
  // would not count.
  const std::u16string expected = orvi::LoadUtf16LE(source.data() + 2, (source.size() - 2) / 2);
  ASSERT_EQ(expected.substr(0, 6), u"<book>");
  FakeItemStore store;
  store.Put(u"stored", Fixture("storage/containers/testdata/stored_text.zip"));
  store.Put(u"deflated", Fixture("storage/containers/testdata/deflated_text.zip"));
  for (const char16_t* name : {u"stored", u"deflated"}) {
    // A temporary path is named here to show that it is accepted and nothing is written to it.
    std::optional<std::u16string> text = ReadPackedStoreItem(&store, name, u"/tmp/temp.dat");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, expected);
    EXPECT_EQ(ReadPackedStoreItemText(&store, name).str(), expected);
  }
  // Nothing touched the file system: no temporary files.
  EXPECT_EQ(m_fs.CallCount(FsCall::kAny), 0);
}

TEST_F(ReadPackedStoreItemTest, DamagedOrUnsupportedArchivesGiveNothing) {
  FakeItemStore store;
  for (const char* archive :
       {"bzip2.zip", "encrypted_flag.zip", "truncated.zip", "truncated_data.zip", "stored_badcrc.zip", "zeros.zip"}) {
    store.Put(CString::FromUtf8(archive), Fixture(std::string("common/testdata/zip/") + archive));
  }
  // These names stop at different points: "not a zip" in the unpacker, "empty" at the zero length,
  // and "missing", which is never stored, at the null block.
  store.Put(u"not a zip", "plain text");
  store.Put(u"empty", "");
  for (const char* name : {"bzip2.zip", "encrypted_flag.zip", "truncated.zip", "truncated_data.zip",
                           "stored_badcrc.zip", "zeros.zip", "not a zip", "empty", "missing"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ReadPackedStoreItem(&store, CString::FromUtf8(name)).has_value());
    // The text form folds each failure into "", so only the optional form can tell a failure from
    // an empty text.
    EXPECT_EQ(ReadPackedStoreItemText(&store, CString::FromUtf8(name)), u"");
  }
  EXPECT_EQ(m_fs.CallCount(FsCall::kAny), 0);
}

}  // namespace
