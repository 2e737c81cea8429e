// The same scripts against the three postings back ends (container, folder, file).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "storage/fulltext/file_posting_store.h"
#include "storage/fulltext/folder_posting_store.h"
#include "storage/fulltext/posting_list_view.h"
#include "storage/fulltext/posting_store_fixture_for_tests.h"
#include "storage/fulltext/term_cursor.h"

namespace {

using orvi::test::EncodePositions;
using orvi::test::FsCall;
using orvi::test::NamedFault;

constexpr int32_t kEndPosition = 1 << 30;
const CString kPath = u"/db/seg_001.data";

// How a test makes, opens and flushes one back end on the installed file system.
struct Backend {
  const char* name;
  std::function<bool()> create;
  std::function<std::unique_ptr<CPostingStore>()> make;
};
void PrintTo(const Backend& backend, std::ostream* os) { *os << backend.name; }

class PostingStoreBackendTest : public orvi::test::WithFaultFileSystem, public ::testing::WithParamInterface<Backend> {
 protected:
  void SetUp() override {
    m_fs.PutFolder("/db");
    ASSERT_TRUE(CreateItemStoreFile(STORE_KIND_SEGMENTED, u"/db/seg_001.idx.data"));
    m_items = NewItemStore(STORE_KIND_SEGMENTED);
    ASSERT_EQ(m_items->Open(u"/db/seg_001.idx.data", OPEN_READWRITE), 1);
    m_item = m_items->AddItem(0);
    ASSERT_TRUE(IsContainer() ? CreateContainerPostingStore(m_items.get(), m_item) == 1 : GetParam().create());
    ASSERT_EQ(Reopen(), 1);
  }

  bool IsContainer() const { return !GetParam().create; }

  // A new store of the back end in place of the old one; Open's answer.
  int Reopen() {
    m_store = IsContainer() ? std::make_unique<CContainerPostingStore>() : GetParam().make();
    return m_store->Open(m_items.get(), &m_source, m_item, kPath);
  }

  // The store's flush, and for the container its item store's too. 1 when both succeeded.
  int Flush() {
    const bool flushed = m_store->Flush() == 1;
    m_item = m_store->GetItemId();  // where the container back end moved its header
    return flushed && m_items->Flush() == 1 ? 1 : 0;
  }

  // Appends positions to the key's list in the store and in the model.
  void Append(int32_t key, const std::vector<int32_t>& positions) {
    std::vector<int32_t>& list = m_model[key];
    const std::vector<uint8_t> bytes = EncodePositions(positions, list.empty() ? 0 : list.back());
    ASSERT_EQ(m_store->Add(key, positions.back(), bytes.data(), static_cast<int32_t>(bytes.size())), 1);
    list.insert(list.end(), positions.begin(), positions.end());
  }

  // Every list, value and cursor walk equals the model's.
  void ExpectModel() {
    ASSERT_GE(m_store->GetEntryCount(), static_cast<int>(m_model.size()));
    for (const auto& [key, positions] : m_model) {
      SCOPED_TRACE(key);
      EXPECT_EQ(m_store->GetEntryValue(key), positions.back());
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(m_store->GetEntryData(m_store->IndexOf(key), &bytes));
      EXPECT_EQ(bytes, EncodePositions(positions));
      const std::unique_ptr<CTermCursor> cursor = m_store->NewCursor(key);
      CReadState plain;
      CReadState skipping;
      std::vector<int32_t> walked;
      for (int32_t at = cursor->Next(&plain, 0); at <= kEndPosition; at = cursor->Next(&plain, at)) {
        walked.push_back(at);
        ASSERT_EQ(cursor->NextWithSkip(&skipping, at - 1), at);
      }
      EXPECT_EQ(walked, positions);
    }
  }

  orvi::test::CFixedEndTermSource m_source{kEndPosition};
  std::unique_ptr<CItemStore> m_items;
  int m_item = 0;
  std::unique_ptr<CPostingStore> m_store;
  std::map<int32_t, std::vector<int32_t>> m_model;
};

// Lists of every size class of every back end: in a page unit or not, in the arena or a file
// of its own, with a skip table; keys of marks and of one hash bucket; appends across reopens.
TEST_P(PostingStoreBackendTest, AddFlushReopenReadAndWalkGiveTheSameResults) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> gap(1, 3000);
  auto positions = [&](int32_t after, int count) {
    std::vector<int32_t> out;
    for (int32_t at = after; static_cast<int>(out.size()) < count;) out.push_back(at += gap(random));
    return out;
  };
  const std::vector<int32_t> keys{0x4E00, -3, 0x4E00 + 9991, 77, -0x7FFF, 0x20000};
  const int firstCounts[] = {1, 2, 200, 30000, 80000, 5};
  for (size_t i = 0; i < keys.size(); ++i) Append(keys[i], positions(0, firstCounts[i]));
  ExpectModel();
  ASSERT_EQ(Flush(), 1);
  ASSERT_EQ(Reopen(), 1);
  ExpectModel();
  EXPECT_FALSE(m_store->GetSkipTable(-0x7FFF).empty());

  for (size_t i = 0; i < keys.size(); ++i) {
    Append(keys[i], positions(m_model[keys[i]].back(), static_cast<int>(i * 7000 + 1)));
  }
  Append(12, positions(0, 3));
  ASSERT_EQ(Flush(), 1);
  ASSERT_EQ(Reopen(), 1);
  ExpectModel();
  EXPECT_EQ(static_cast<int32_t>(m_store->GetSkipTable(-0x7FFF).size()), m_store->GetTermSize(-0x7FFF) / 256);
  EXPECT_EQ(m_store->GetEntryValue(5), 0);
  EXPECT_EQ(m_store->IndexOf(keys[0]), 0);

  // What was added after the last flush is gone after a reopen, and the flushed lists stay.
  const std::map<int32_t, std::vector<int32_t>> flushed = m_model;
  const std::vector<uint8_t> extra = EncodePositions({1, 2, 3});
  ASSERT_EQ(m_store->Add(keys[3], 9, extra.data(), 3), 1);
  ASSERT_EQ(m_store->Add(999, 9, extra.data(), 3), 1);
  ASSERT_EQ(Reopen(), 1);
  m_model = flushed;
  ExpectModel();
  EXPECT_EQ(m_store->IndexOf(999), -1);
}

// Views are decoded once: both lists keep theirs while the views fit, and an append to either
// gives a fresh view of every list, the new positions included.
TEST_P(PostingStoreBackendTest, ViewsAreKeptUntilAListChanges) {
  Append(0x4E00, {5, 9, 700});
  Append(-3, {2});
  const int first = m_store->IndexOf(0x4E00);
  const int second = m_store->IndexOf(-3);
  const std::shared_ptr<const CPostingListView> view = m_store->GetListView(first);
  const std::shared_ptr<const CPostingListView> other = m_store->GetListView(second);
  ASSERT_TRUE(view && other);
  EXPECT_EQ(view->positions, (std::vector<int32_t>{5, 9, 700}));
  EXPECT_EQ(m_store->GetListView(first), view);
  EXPECT_EQ(m_store->GetListView(second), other);

  Append(0x4E00, {800});
  const std::shared_ptr<const CPostingListView> changed = m_store->GetListView(first);
  ASSERT_TRUE(changed);
  EXPECT_NE(changed, view);
  EXPECT_EQ(changed->positions, (std::vector<int32_t>{5, 9, 700, 800}));
  EXPECT_EQ(view->positions.size(), 3u);  // a holder keeps the list as it was
  EXPECT_NE(m_store->GetListView(second), other);
  EXPECT_EQ(m_store->GetListView(m_store->GetEntryCount()), nullptr);
}

// Lists cut back from every place a back end keeps them to a smaller one: a unit or the arena,
// an item, a file of its own, with a skip table, to nothing. Reads, walks and skips then see
// the cut, appends continue at it, and a flush stores it.
TEST_P(PostingStoreBackendTest, CutListsReadAppendAndFlushFromTheirCut) {
  std::vector<int32_t> every(80000);
  for (size_t i = 0; i < every.size(); ++i) every[i] = 1 + 2000 * static_cast<int32_t>(i);  // 2-byte deltas
  const struct {
    int32_t key;
    size_t positions;
    size_t kept;
  } cuts[] = {
      {1, 3, 1},          // within a unit, the arena or an extent
      {2, 150, 100},      // 300 bytes to 200: from an item back into a unit
      {-3, 40000, 70},    // from a file of its own back into the arena
      {4, 80000, 70000},  // a list with a skip table keeps the pairs inside the cut
      {5, 2, 0},          // to nothing
  };
  for (const auto& cut : cuts) Append(cut.key, std::vector<int32_t>(every.begin(), every.begin() + cut.positions));
  ASSERT_EQ(Flush(), 1);
  const std::vector<CSkipPair> pairs = m_store->GetSkipTable(4);
  ASSERT_FALSE(pairs.empty());
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.key);
    std::vector<int32_t>& list = m_model[cut.key];
    list.resize(cut.kept);
    const int32_t size = static_cast<int32_t>(EncodePositions(list).size());
    ASSERT_EQ(m_store->CutList(cut.key, size, list.empty() ? 0 : list.back()), 1);
    EXPECT_EQ(m_store->GetTermSize(cut.key), size);
  }
  m_model.erase(5);
  ExpectModel();
  EXPECT_EQ(m_store->GetTermSize(5), 0);
  const std::vector<CSkipPair> kept = m_store->GetSkipTable(4);
  ASSERT_FALSE(kept.empty());
  EXPECT_LE(kept.back().offset, m_store->GetTermSize(4));
  EXPECT_EQ(kept, std::vector<CSkipPair>(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(kept.size())));

  for (const auto& cut : cuts) Append(cut.key, {9 + 2000 * static_cast<int32_t>(cut.positions)});
  ExpectModel();
  ASSERT_EQ(Flush(), 1);
  ASSERT_EQ(Reopen(), 1);
  ExpectModel();

  const int32_t oneSize = m_store->GetTermSize(1);
  EXPECT_EQ(m_store->CutList(1, oneSize + 1, 0), 0);
  EXPECT_EQ(m_store->CutList(1, -1, 0), 0);
  EXPECT_EQ(m_store->CutList(999, 0, 0), 0);
  EXPECT_EQ(m_store->GetTermSize(1), oneSize);
}

// The back ends outside the container, which stay usable after a failed write (a container
// file does not: it refuses changes once a write of its own has failed).
using PostingStoreFaultTest = PostingStoreBackendTest;

// Neither a failed write, sync nor growth of the disk is reported as a completed flush, and
// once the fault is gone the next flush writes everything.
TEST_P(PostingStoreFaultTest, FlushReportsFailuresAndALaterFlushRecovers) {
  const struct {
    const char* what;
    FsCall kind;
    bool alwaysMade;  // every flush of new lists makes such calls
  } faults[] = {
      {"a write", FsCall::kWrite, true}, {"a sync", FsCall::kSync, true}, {"a resize", FsCall::kResize, false}};
  int32_t key = 1;
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.what);
    Append(key++, {5, 9});
    Append(-key, {100000});
    const int64_t before = m_fs.CallCount(fault.kind);
    m_fs.FailCallsFrom(fault.kind, 1);
    const int flushed = Flush();
    m_fs.Heal();
    // A flush that makes no call of the kind has nothing to fail.
    const bool made = m_fs.CallCount(fault.kind) > before;
    EXPECT_TRUE(made || !fault.alwaysMade);
    EXPECT_EQ(flushed, made ? 0 : 1);
    ASSERT_EQ(Flush(), 1);
    ASSERT_EQ(Reopen(), 1);
    ExpectModel();
  }
}

// A list that cannot be written is refused and left as it was; the store then flushes.
TEST_P(PostingStoreFaultTest, AnAddThatCannotBeWrittenChangesNothing) {
  Append(1, {3});
  Append(2, std::vector<int32_t>(1, 7));
  ASSERT_EQ(Flush(), 1);
  std::vector<int32_t> many(300000);
  for (size_t i = 0; i < many.size(); ++i) many[i] = 4 + static_cast<int32_t>(i);
  const std::vector<uint8_t> big = EncodePositions(many, 3);
  m_fs.FailCallsFrom(FsCall::kWrite, 1);
  m_fs.FailCallsFrom(FsCall::kResize, 1);
  EXPECT_EQ(m_store->Add(1, 9, big.data(), static_cast<int32_t>(big.size())), 0);
  EXPECT_EQ(m_store->Add(3, 9, big.data(), static_cast<int32_t>(big.size())), 0);
  m_fs.Heal();
  ExpectModel();
  EXPECT_EQ(m_store->GetTermSize(3), 0);
  Append(1, {8});
  ASSERT_EQ(Flush(), 1);
  ASSERT_EQ(Reopen(), 1);
  ExpectModel();
}

const Backend kContainer{"container", nullptr, nullptr};
const Backend kFolder{"folder", [] { return CreateFolderPostingStore(kPath) == 1; },
                      [] { return std::make_unique<CFolderPostingStore>(); }};
const Backend kFile{"file", [] { return CreateFilePostingStore(kPath) == 1; },
                    [] { return std::make_unique<CFilePostingStore>(); }};
auto BackendName = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(Backends, PostingStoreBackendTest, ::testing::Values(kContainer, kFolder, kFile), BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, PostingStoreFaultTest, ::testing::Values(kFolder, kFile), BackendName);

}  // namespace
