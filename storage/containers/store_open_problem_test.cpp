// The kind and text of a failed open, for every store kind that reports open problems.
#include "storage/containers/store_open_problem.h"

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

// One row of the tables below: prepare changes the file system once the store exists, flags go to
// the Open under test, and kind and text are what the store must report afterwards. A kind of
// kNone also means that Open has to return 1.
struct ProblemCase {
  const char* name;
  std::function<void(FaultFileSystem&)> prepare;  // on a fresh store at "/store"
  int flags;
  StoreOpenProblemKind kind;
  const char* text;  // the exact text; null where it depends on the store
};
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ProblemCase; failures then show the case name instead of raw bytes.
void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name; }

// Overwrites the container header's magic right after the paged file's header.
void BreakContainerHeader(FaultFileSystem& fs) {
  // The result is dereferenced unchecked, so the store has to exist already; the tests create it
  // before they call prepare.
  std::string bytes = *fs.GetFile("/store");
  // XOR with a nonzero value changes the byte whatever it held, and the offset leaves the paged
  // header and the file size as they were.
  bytes[PAGED_HEADER_SIZE] ^= 0x55;
  fs.PutFile("/store", bytes);
}

const ProblemCase kCases[] = {
    {"Opens", [](FaultFileSystem&) {}, OPEN_READ, StoreOpenProblemKind::kNone, ""},
    {"Missing", [](FaultFileSystem& fs) { ASSERT_TRUE(fs.Delete("/store")); }, OPEN_READ,
     StoreOpenProblemKind::kCannotOpen, "open of '/store': No such file or directory"},
    {"NoPermission", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kOpen, 1, EACCES); }, OPEN_READWRITE,
     StoreOpenProblemKind::kCannotOpen, "open of '/store': Permission denied"},
    {"NotAPagedFile", [](FaultFileSystem& fs) { fs.PutFile("/store", std::string(0x20000, 'x')); }, OPEN_READ,
     StoreOpenProblemKind::kDamaged, "not a paged file, or its header or bitmaps are damaged"},
    {"ContainerHeaderDamaged", BreakContainerHeader, OPEN_READ, StoreOpenProblemKind::kDamaged, nullptr},
    {"CreateFlagRefused", [](FaultFileSystem&) {}, OPEN_CREATE | OPEN_READWRITE, StoreOpenProblemKind::kRefused,
     "open flags refused"},
    {"WriteOnlyRefused", [](FaultFileSystem&) {}, OPEN_WRITE, StoreOpenProblemKind::kRefused, "open flags refused"},
};

// The store of the kind, with its open problem read through the one accessor pair each has.
struct Store {
  // Exactly one of the two pointers gets set, and the accessors below choose by testing flat.
  explicit Store(int kind) {
    if (kind == STORE_KIND_FLAT) {
      flat = std::make_unique<CFlatContainerFile>();
    } else {
      container = std::make_unique<CContainerFile>(kind);
    }
  }
  // The cast gives both branches of the conditional one type; the container then converts to the
  // same base.
  CItemStore& store() { return flat ? static_cast<CItemStore&>(*flat) : *container; }
  StoreOpenProblemKind kind() const { return flat ? flat->GetOpenProblemKind() : container->GetOpenProblemKind(); }
  std::string text() const {
    return orvi::Utf16ToUtf8((flat ? flat->GetOpenProblem() : container->GetOpenProblem()).view());
  }

  std::unique_ptr<CFlatContainerFile> flat;
  std::unique_ptr<CContainerFile> container;
};

// The tuple is (store kind, case), in the order in which Combine below lists its generators.
class StoreOpenProblem : public orvi::test::WithFaultFileSystem,
                         public ::testing::WithParamInterface<std::tuple<int, ProblemCase>> {};

// Opens one store object twice: first at a path that was never created, then at the prepared one.
// A problem left over from the first open would show in the "Opens" case, which expects kNone and
// an empty text.
TEST_P(StoreOpenProblem, NamesTheKindAndTheCause) {
  const auto& [kind, c] = GetParam();
  ASSERT_TRUE(CreateItemStoreFile(kind, u"/store"));
  Store store(kind);
  // An earlier failure must not outlive the next open.
  ASSERT_EQ(store.store().Open(u"/elsewhere", OPEN_READ), 0);
  ASSERT_EQ(store.kind(), StoreOpenProblemKind::kCannotOpen);
  // Runs after the failed open, so that a fault armed here meets the open under test. An ASSERT
  // inside prepare leaves only the lambda: the failure is recorded, but this body goes on.
  c.prepare(m_fs);

  const int opened = store.store().Open(u"/store", c.flags);
  EXPECT_EQ(opened, c.kind == StoreOpenProblemKind::kNone ? 1 : 0);
  EXPECT_EQ(store.kind(), c.kind);
  // Tests the pointer, not the length: the "" of "Opens" is still compared exactly, and only a
  // null text takes the looser check.
  if (c.text) {
    EXPECT_EQ(store.text(), c.text);
  } else {
    EXPECT_FALSE(store.text().empty());
  }
}

// Four kinds times seven cases give 28 tests.
INSTANTIATE_TEST_SUITE_P(Kinds, StoreOpenProblem,
                         ::testing::Combine(::testing::Values(STORE_KIND_FLAT, STORE_KIND_SEGMENTED,
                                                              STORE_KIND_CACHED_SEGMENTED, STORE_KIND_PLAIN),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                           // Test names must be unique, and the case name repeats for every store
                           // kind, so the kind's number goes in front of it.
                           return "Kind" + std::to_string(std::get<0>(info.param)) + std::get<1>(info.param).name;
                         });

// The folder store (kind 1) keeps a folder with "index.xml" instead of one file.
const ProblemCase kFolderCases[] = {
    {"Opens", [](FaultFileSystem&) {}, OPEN_READ, StoreOpenProblemKind::kNone, ""},
    {"IndexMissing", [](FaultFileSystem& fs) { ASSERT_TRUE(fs.Delete("/store/index.xml")); }, OPEN_READ,
     StoreOpenProblemKind::kCannotOpen, "index.xml is missing"},
    {"IndexDamaged", [](FaultFileSystem& fs) { fs.PutFile("/store/index.xml", "<list"); }, OPEN_READ,
     StoreOpenProblemKind::kDamaged, "index.xml does not parse or breaks the rules of the list"},
    {"FolderNotListed", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kList, 1, EACCES); }, OPEN_READWRITE,
     StoreOpenProblemKind::kCannotOpen, "listing of folder '/store': Permission denied"},
};

class FolderStoreOpenProblem : public orvi::test::WithFaultFileSystem,
                               public ::testing::WithParamInterface<ProblemCase> {};

// Makes the same two opens on a CFolderStore directly, so the parameter is the case alone, without
// a kind.
TEST_P(FolderStoreOpenProblem, NamesTheKindAndTheCause) {
  const ProblemCase& c = GetParam();
  ASSERT_TRUE(CreateItemStoreFile(STORE_KIND_FOLDER, u"/store"));
  CFolderStore store;
  // An earlier failure must not outlive the next open.
  ASSERT_EQ(store.Open(u"/elsewhere", OPEN_READ), 0);
  ASSERT_EQ(store.GetOpenProblemKind(), StoreOpenProblemKind::kCannotOpen);
  c.prepare(m_fs);

  EXPECT_EQ(store.Open(u"/store", c.flags), c.kind == StoreOpenProblemKind::kNone ? 1 : 0);
  EXPECT_EQ(store.GetOpenProblemKind(), c.kind);
  // There is no null check here, so each row of kFolderCases has to give its exact text.
  EXPECT_EQ(orvi::Utf16ToUtf8(store.GetOpenProblem().view()), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderStoreOpenProblem, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
