// The kind and text of a failed open, for every store kind.
#include "storage/containers/store_status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include "platform/utf.h"
#include "storage/containers/container_file.h"
#include "storage/containers/flat_container_file.h"
#include "storage/containers/folder_store.h"
#include "tests/support/fault_file_system_fixture.h"

namespace {

using orvi::test::FaultFileSystem;
using orvi::test::FsCall;

struct ProblemCase {
  const char* name;
  std::function<void(FaultFileSystem&)> prepare;  // on a fresh store at "/store"
  int flags;
  StoreStatusKind kind;
  const char* text;  // the exact text; null where it depends on the store
};
void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name; }

// Overwrites the container header's magic right after the paged file's header.
void BreakContainerHeader(FaultFileSystem& fs) {
  std::string bytes = *fs.GetFile("/store");
  bytes[PAGED_HEADER_SIZE] ^= 0x55;
  fs.PutFile("/store", bytes);
}

const ProblemCase kCases[] = {
    {"Opens", [](FaultFileSystem&) {}, OPEN_READ, StoreStatusKind::kOk, ""},
    {"Missing", [](FaultFileSystem& fs) { ASSERT_TRUE(fs.Delete("/store")); }, OPEN_READ, StoreStatusKind::kIo,
     "open of '/store': No such file or directory"},
    {"NoPermission", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kOpen, 1, EACCES); }, OPEN_READWRITE,
     StoreStatusKind::kIo, "open of '/store': Permission denied"},
    // A read that fails while the store opens is the file layer's failure, not damage.
    {"ReadFails", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kRead, 1, EIO); }, OPEN_READ, StoreStatusKind::kIo,
     "read of '/store': Input/output error"},
    {"NotAPagedFile", [](FaultFileSystem& fs) { fs.PutFile("/store", std::string(0x20000, 'x')); }, OPEN_READ,
     StoreStatusKind::kDamaged, "not a paged file, or its header or bitmaps are damaged"},
    {"ContainerHeaderDamaged", BreakContainerHeader, OPEN_READ, StoreStatusKind::kDamaged, nullptr},
    {"CreateFlagRefused", [](FaultFileSystem&) {}, OPEN_CREATE | OPEN_READWRITE, StoreStatusKind::kRefused,
     "open flags refused"},
    {"WriteOnlyRefused", [](FaultFileSystem&) {}, OPEN_WRITE, StoreStatusKind::kRefused, "open flags refused"},
};

// The store of the kind, with its status read through the class that keeps it.
struct Store {
  explicit Store(int kind) {
    if (kind == STORE_KIND_FLAT) {
      flat = std::make_unique<CFlatContainerFile>();
    } else {
      container = std::make_unique<CContainerFile>(kind);
    }
  }
  CItemStore& store() { return flat ? static_cast<CItemStore&>(*flat) : *container; }
  StoreStatusKind kind() const { return flat ? flat->status().kind() : container->status().kind(); }
  std::string text() const { return orvi::Utf16ToUtf8((flat ? flat->status() : container->status()).Text().view()); }

  std::unique_ptr<CFlatContainerFile> flat;
  std::unique_ptr<CContainerFile> container;
};

// Cases run on a new store of each kind that keeps one file.
template <class Case>
class OnEachFileStore : public orvi::test::WithFaultFileSystem,
                        public ::testing::WithParamInterface<std::tuple<int, Case>> {};

const auto kFileStoreKinds =
    ::testing::Values(STORE_KIND_FLAT, STORE_KIND_SEGMENTED, STORE_KIND_CACHED_SEGMENTED, STORE_KIND_PLAIN);

template <class Info>
std::string KindAndCaseName(const Info& info) {
  return "Kind" + std::to_string(std::get<0>(info.param)) + std::get<1>(info.param).name;
}

using StoreOpenStatus = OnEachFileStore<ProblemCase>;

TEST_P(StoreOpenStatus, NamesTheKindAndTheCause) {
  const auto& [kind, c] = GetParam();
  ASSERT_TRUE(CreateItemStoreFile(kind, u"/store"));
  Store store(kind);
  // An earlier failure must not outlive the next open.
  ASSERT_EQ(store.store().Open(u"/elsewhere", OPEN_READ), 0);
  ASSERT_EQ(store.kind(), StoreStatusKind::kIo);
  c.prepare(m_fs);

  const int opened = store.store().Open(u"/store", c.flags);
  EXPECT_EQ(opened, c.kind == StoreStatusKind::kOk ? 1 : 0);
  EXPECT_EQ(store.kind(), c.kind);
  if (c.text) {
    EXPECT_EQ(store.text(), c.text);
  } else {
    EXPECT_FALSE(store.text().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoreOpenStatus, ::testing::Combine(kFileStoreKinds, ::testing::ValuesIn(kCases)),
                         KindAndCaseName<::testing::TestParamInfo<StoreOpenStatus::ParamType>>);

// The folder store (kind 1) keeps a folder with "index.xml" instead of one file.
const ProblemCase kFolderCases[] = {
    {"Opens", [](FaultFileSystem&) {}, OPEN_READ, StoreStatusKind::kOk, ""},
    {"IndexMissing", [](FaultFileSystem& fs) { ASSERT_TRUE(fs.Delete("/store/index.xml")); }, OPEN_READ,
     StoreStatusKind::kIo, "index.xml is missing"},
    {"IndexDamaged", [](FaultFileSystem& fs) { fs.PutFile("/store/index.xml", "<list"); }, OPEN_READ,
     StoreStatusKind::kDamaged, "index.xml does not parse or breaks the rules of the list"},
    {"FolderNotListed", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kList, 1, EACCES); }, OPEN_READWRITE,
     StoreStatusKind::kIo, "listing of folder '/store': Permission denied"},
};

class FolderStoreOpenStatus : public orvi::test::WithFaultFileSystem,
                              public ::testing::WithParamInterface<ProblemCase> {};

TEST_P(FolderStoreOpenStatus, NamesTheKindAndTheCause) {
  const ProblemCase& c = GetParam();
  ASSERT_TRUE(CreateItemStoreFile(STORE_KIND_FOLDER, u"/store"));
  CFolderStore store;
  // An earlier failure must not outlive the next open.
  ASSERT_EQ(store.Open(u"/elsewhere", OPEN_READ), 0);
  ASSERT_EQ(store.status().kind(), StoreStatusKind::kIo);
  c.prepare(m_fs);

  EXPECT_EQ(store.Open(u"/store", c.flags), c.kind == StoreStatusKind::kOk ? 1 : 0);
  EXPECT_EQ(store.status().kind(), c.kind);
  EXPECT_EQ(orvi::Utf16ToUtf8(store.status().Text().view()), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderStoreOpenStatus, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A failure of the file layer after a successful open: the store's status keeps the first one,
// with its operation, path and errno, and keeps it through Close.
struct LaterFailureCase {
  const char* name;
  FsCall call;
  int flags;
  const char* text;
};
void PrintTo(const LaterFailureCase& c, std::ostream* os) { *os << c.name; }

const LaterFailureCase kLaterFailures[] = {
    {"Write", FsCall::kWrite, OPEN_READWRITE, "write of '/store': No space left on device"},
    {"Sync", FsCall::kSync, OPEN_READWRITE | OPEN_COMMIT, "sync of '/store': No space left on device"},
};

using StoreLaterFailure = OnEachFileStore<LaterFailureCase>;

TEST_P(StoreLaterFailure, KeepsTheFirstFailureThroughClose) {
  const auto& [kind, c] = GetParam();
  ASSERT_TRUE(CreateItemStoreFile(kind, u"/store"));
  Store store(kind);
  ASSERT_EQ(store.store().Open(u"/store", c.flags), 1);
  const int id = store.store().AddItem(0);
  std::unique_ptr<CStream> item = store.store().OpenItem(id);
  ASSERT_TRUE(item);
  const std::string bytes(5000, 'a');
  m_fs.FailCallsFrom(c.call, 1, ENOSPC);
  item->WriteAt(0, bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_EQ(store.store().Flush(), 0);
  m_fs.ClearFaults();
  EXPECT_EQ(store.kind(), StoreStatusKind::kIo);
  EXPECT_EQ(store.text(), c.text);
  EXPECT_EQ(orvi::Utf16ToUtf8(item->status().Text().view()), c.text);
  EXPECT_EQ(store.store().Close(), 0);
  EXPECT_EQ(store.text(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoreLaterFailure,
                         ::testing::Combine(kFileStoreKinds, ::testing::ValuesIn(kLaterFailures)),
                         KindAndCaseName<::testing::TestParamInfo<StoreLaterFailure::ParamType>>);

}  // namespace
