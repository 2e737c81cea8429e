// One list of store cases, run against every item-store kind the factory makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "storage/containers/item_store.h"
#include "tests/support/fault_file_system_fixture.h"

using orvi::test::FsCall;

namespace {

// Runs the same cases against a store of each kind the factory makes; where kinds differ, the
// expected value comes from KindCase or from a check of the kind inside the test. SetUp creates
// the store at /store and opens it for writing, and Reopen closes and opens it again, so that what
// is read afterwards comes from what was committed. Read turns an item into a string, with a
// marker text for one that does not open or reads short. Ids are handed out in sequence, so
// expected ones are counted from firstId.
struct KindCase {
  int kind;
  int firstId;  // the first id a caller gets
};
// GoogleTest finds this by argument-dependent lookup and prints it for the parameter instead of
// the struct's raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << "kind " << c.kind; }

class ItemStoreKindTest : public orvi::test::WithFaultFileSystem, public ::testing::WithParamInterface<KindCase> {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests may use m_store without a
  // null check.
  void SetUp() override {
    ASSERT_TRUE(CreateItemStoreFile(GetParam().kind, u"/store"));
    m_store = NewItemStore(GetParam().kind);
    ASSERT_NE(m_store, nullptr);
    ASSERT_EQ(m_store->Open(u"/store", OPEN_READWRITE | OPEN_COMMIT), 1);
  }
  // A failed ASSERT leaves only this function; the calling test goes on, already marked as failed.
  void Reopen() {
    ASSERT_EQ(m_store->Close(), 1);
    ASSERT_EQ(m_store->Open(u"/store", OPEN_READWRITE), 1);
  }
  std::string Read(int id) {
    std::unique_ptr<CStream> stream = m_store->OpenItem(id);
    if (!stream) return "(none)";
    std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
    // An empty item skips the read and gives "", which stays distinct from "(none)" for an item
    // that does not open.
    if (!bytes.empty() &&
        stream->ReadAt(0, bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size())) {
      return "(short)";
    }
    return bytes;
  }

  std::unique_ptr<CItemStore> m_store;
};

TEST_P(ItemStoreKindTest, ItemsKeepTheirIdsNamesAndBytesAcrossAReopen) {
  const int first = GetParam().firstId;
  ASSERT_EQ(m_store->AddNamedItem(u"chapter", 0), first);
  ASSERT_EQ(m_store->AddItem(1), first + 1);
  std::unique_ptr<CStream> stream = m_store->OpenItemByName(u"chapter");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(stream->WriteAt(5, "bytes", 5), 5);
  ASSERT_EQ(m_store->Flush(), 1);
  stream.reset();
  Reopen();
  EXPECT_EQ(m_store->IdOfName(u"chapter"), first);
  EXPECT_EQ(m_store->NameOfId(first), u"chapter");
  // The write began at offset 5 of an empty item, so the five bytes before it must read as zeros,
  // ten bytes in all.
  EXPECT_EQ(Read(first), std::string(5, '\0') + "bytes");
  EXPECT_EQ(Read(first + 1), "");
  EXPECT_GE(m_store->IndexOfId(first + 1), 0);
}

TEST_P(ItemStoreKindTest, DeletedIdsAreGoneForGood) {
  const int first = GetParam().firstId;
  ASSERT_EQ(m_store->AddNamedItem(u"a", 0), first);
  std::unique_ptr<CStream> stream = m_store->OpenItem(first);
  ASSERT_EQ(m_store->DeleteItem(first), 1);
  EXPECT_EQ(stream->IsOpen(), 0);
  EXPECT_EQ(stream->Write("x", 1), 0);
  EXPECT_EQ(m_store->OpenItem(first), nullptr);
  EXPECT_EQ(m_store->IdOfName(u"a"), -1);
  EXPECT_EQ(m_store->DeleteItem(first), 0);
  Reopen();
  EXPECT_EQ(m_store->OpenItem(first), nullptr);
  // The deleted id is not handed out again even after a reopen, so the next id cannot be derived
  // from the live items alone.
  EXPECT_EQ(m_store->AddItem(0), first + 1);
}

TEST_P(ItemStoreKindTest, StreamsOfAClosedStoreReportClosed) {
  const int id = m_store->AddItem(0);
  std::unique_ptr<CStream> stream = m_store->OpenItem(id);
  ASSERT_EQ(stream->IsOpen(), 1);
  ASSERT_EQ(m_store->Close(), 1);
  EXPECT_EQ(stream->IsOpen(), 0);
  EXPECT_EQ(stream->GetSize(), 0);
  EXPECT_EQ(m_store->Close(), 1);
  // The stream outlives the store object here, and its write must still answer 0.
  m_store.reset();
  EXPECT_EQ(stream->Write("x", 1), 0);
}

TEST_P(ItemStoreKindTest, AClosedStoreGivesItsFailureValues) {
  ASSERT_EQ(m_store->Close(), 1);
  EXPECT_EQ(m_store->IsOpen(), 0);
  EXPECT_EQ(m_store->AddItem(0), -1);
  EXPECT_EQ(m_store->AddNamedItem(u"a", 0), -1);
  EXPECT_EQ(m_store->DeleteItem(2), 0);
  EXPECT_EQ(m_store->OpenItem(2), nullptr);
  EXPECT_EQ(m_store->OpenItemByName(u"a"), nullptr);
  EXPECT_EQ(m_store->IdOfName(u"a"), -1);
  EXPECT_EQ(m_store->IdAt(0), -1);
  EXPECT_EQ(m_store->IndexOfId(2), -1);
  EXPECT_EQ(m_store->NameOfId(2), u"");
  EXPECT_TRUE(m_store->ListNames().empty());
  EXPECT_EQ(m_store->Flush(), 0);
  EXPECT_EQ(m_store->Open(u"/missing", OPEN_READWRITE), 0);
}

TEST_P(ItemStoreKindTest, NamesOfOneHundredTwentyUnitsAreRefused) {
  EXPECT_EQ(m_store->AddNamedItem(CString(u'n', MAX_ITEM_NAME_LENGTH + 1), 0), -1);
  EXPECT_EQ(m_store->IdOfName(CString(u'n', MAX_ITEM_NAME_LENGTH + 1)), -1);
  // The refused name used up no id: the 119-unit one still gets the first.
  EXPECT_EQ(m_store->AddNamedItem(CString(u'n', MAX_ITEM_NAME_LENGTH), 0), GetParam().firstId);
  EXPECT_EQ(m_store->OpenItemByName(u"missing"), nullptr);
}

TEST_P(ItemStoreKindTest, AReadOnlyOpenWritesNothing) {
  const int id = m_store->AddNamedItem(u"a", 0);
  ASSERT_EQ(m_store->OpenItem(id)->WriteAt(0, "data", 4), 4);
  ASSERT_EQ(m_store->Close(), 1);
  const std::vector<std::string> tree = m_fs.ListTree();
  // Counting the changing calls as well as comparing trees also catches a write that is undone or
  // repeats the same bytes.
  const int64_t changes = m_fs.CallCount(FsCall::kWrite) + m_fs.CallCount(FsCall::kResize) +
                          m_fs.CallCount(FsCall::kRename) + m_fs.CallCount(FsCall::kDelete);
  ASSERT_EQ(m_store->Open(u"/store", OPEN_READ), 1);
  EXPECT_EQ(Read(id), "data");
  EXPECT_EQ(m_store->AddItem(0), -1);
  EXPECT_EQ(m_store->DeleteItem(id), 0);
  EXPECT_EQ(m_store->OpenItem(id)->WriteAt(0, "x", 1), 0);
  EXPECT_EQ(m_store->Close(), 1);
  EXPECT_EQ(m_fs.ListTree(), tree);
  EXPECT_EQ(m_fs.CallCount(FsCall::kWrite) + m_fs.CallCount(FsCall::kResize) + m_fs.CallCount(FsCall::kRename) +
                m_fs.CallCount(FsCall::kDelete),
            changes);
}

TEST_P(ItemStoreKindTest, SpaceThatDeletedItemsGiveUpIsReusedAfterTheFlush) {
  // Rounds of "add a 75 KB item, delete one, flush": the store's files stay a few times the
  // size of what is live (under 3: single freed big blocks are taken again as exact fits),
  // where keeping freed space would grow them by an item a round.
  constexpr int kLive = 8;
  constexpr int kRounds = 300;
  const std::string bytes(75 * 1024, 'b');
  std::vector<int> live;
  int64_t largest = 0;
  for (int round = 0; round < kRounds; ++round) {
    const int id = m_store->AddItem(round % 2);
    ASSERT_EQ(m_store->OpenItem(id)->WriteAt(0, bytes.data(), static_cast<int>(bytes.size())),
              static_cast<int>(bytes.size()));
    live.push_back(id);
    if (live.size() > kLive) {
      // From round 8 on live holds nine ids here; 7 and 9 share no factor, so the deletions go
      // through all nine positions: 2 in round 8, 0 in round 9, 7 in round 10.
      const size_t gone = static_cast<size_t>(round * 7) % live.size();
      ASSERT_EQ(m_store->DeleteItem(live[gone]), 1);
      live.erase(live.begin() + static_cast<long>(gone));
    }
    ASSERT_EQ(m_store->Flush(), 1);
    largest = std::max(largest, m_fs.UsedBytes());
  }
  // Eight items of 76,800 bytes are 614,400, so the limit is 1,843,200 bytes; without reuse 300
  // rounds would pass 23 million.
  const int64_t liveBytes = kLive * static_cast<int64_t>(bytes.size());
  EXPECT_LT(largest, 3 * liveBytes) << "largest " << largest << " bytes for " << liveBytes << " live";
  Reopen();
  for (int id : live) EXPECT_EQ(Read(id), bytes) << id;
}

// An owner whose own writes failed part way sets the store failed: what it wrote since the last
// flush is never committed, the close included, and the cause is kept. The folder store commits
// every change on its own and goes on.
TEST_P(ItemStoreKindTest, AStoreSetFailedKeepsItsLastFlushAndTheCause) {
  const int first = GetParam().firstId;
  ASSERT_EQ(m_store->AddNamedItem(u"a", 0), first);
  ASSERT_EQ(m_store->Flush(), 1);
  ASSERT_EQ(m_store->AddNamedItem(u"b", 0), first + 1);
  m_store->SetFailed(StoreStatus::Failure(StoreStatusKind::kIo, u"an owner's write failed"));
  const bool commitsEachChange = GetParam().kind == STORE_KIND_FOLDER;
  EXPECT_EQ(m_store->Flush(), commitsEachChange ? 1 : 0);
  if (!commitsEachChange) {
    EXPECT_EQ(m_store->AddItem(0), -1);
    EXPECT_EQ(m_store->status().Text().ToUtf8(), "an owner's write failed");
  }
  // A failed store's Close answers 0 but still closes it, so the Open below starts afresh and
  // clears the status.
  EXPECT_EQ(m_store->Close(), commitsEachChange ? 1 : 0);
  ASSERT_EQ(m_store->Open(u"/store", OPEN_READWRITE), 1);
  if (!commitsEachChange) {
    EXPECT_EQ(m_store->IdOfName(u"b"), -1);  // the directory as flushed
  }
  EXPECT_TRUE(m_store->status().ok());
  ASSERT_EQ(m_store->OpenItem(m_store->AddItem(0))->WriteAt(0, "next", 4), 4);
  EXPECT_EQ(m_store->Close(), 1);
}

// Kinds 2 to 4 create the same file, hence the same first id. A new kind is tested only once it
// has a KindCase here.
INSTANTIATE_TEST_SUITE_P(Kinds, ItemStoreKindTest,
                         ::testing::Values(KindCase{STORE_KIND_FLAT, 3}, KindCase{STORE_KIND_FOLDER, 2},
                                           KindCase{STORE_KIND_SEGMENTED, 4}, KindCase{STORE_KIND_CACHED_SEGMENTED, 4},
                                           KindCase{STORE_KIND_PLAIN, 4}));

}  // namespace
