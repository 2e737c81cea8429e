/*
 * Checks the in-memory file system in two parts. The parameterised suite runs each body twice,
 * against the real file system and against the double, so an expectation there has to hold for
 * both and can use only the FileSystem and File interfaces. The plain tests then cover what the
 * double adds: armed faults, call counts, the disk limit, crashes and kill points. Those build
 * their own FaultFileSystem, usually set files up with PutFile or PutFolder, which bypass faults
 * and counting and are durable at once, and then compare the tree and contents with values worked
 * out by hand.
 */
#include "tests/support/fault_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace orvi::test {
namespace {

// Creates or empties the file and is true only when the open, the whole write and the close all
// succeed. The && chain stops at the first failure, so a null handle is not used; after a short
// write the handle is released by its destructor instead of Close. Nothing is synced, so a Crash
// of the double can still lose the result.
bool WriteNew(FileSystem& fs, const std::string& path, const std::string& text) {
  auto file = fs.Open(path, OpenMode::kTruncate);
  return file && file->WriteAt(0, text.data(), text.size()) == static_cast<int64_t>(text.size()) && file->Close();
}

// The same semantics checked against the real file system and the double, so that
// tests written against the double mean what they would on disk.
class FileSystemContract : public ::testing::TestWithParam<bool> {
 protected:
  // The parameter picks the implementation: true is the double with a folder made directly in it,
  // false is the real file system inside a temporary folder. Tests reach either through m_fs and
  // P, so no body depends on which one runs.
  void SetUp() override {
    if (GetParam()) {
      m_fs = &m_fault;
      m_base = "/base";
      m_fault.PutFolder(m_base);
    } else {
      m_fs = &GetPosixFileSystem();
      m_base = m_temp.path();
    }
  }
  std::string P(const std::string& name) const { return m_base + "/" + name; }

  // Both are constructed for either parameter, but only one is used. m_fs points at this member or
  // at the process-wide POSIX object and owns neither.
  FaultFileSystem m_fault;
  TempFolder m_temp;
  FileSystem* m_fs = nullptr;
  std::string m_base;
};

// Walks one file through the open modes, with later steps relying on the content earlier ones
// left. A missing file and a missing parent folder both give ENOENT, while a file used as a folder
// gives ENOTDIR.
TEST_P(FileSystemContract, OpenModes) {
  FileSystem& fs = *m_fs;
  FsError error = 0;
  EXPECT_EQ(fs.Open(P("missing"), OpenMode::kRead, &error), nullptr);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(fs.Open(P("no/such/folder"), OpenMode::kCreate, &error), nullptr);
  EXPECT_EQ(error, ENOENT);
  ASSERT_TRUE(WriteNew(fs, P("f"), "hello"));
  EXPECT_EQ(fs.Open(P("f"), OpenMode::kCreateExclusive, &error), nullptr);
  EXPECT_EQ(error, EEXIST);
  {
    auto file = fs.Open(P("f"), OpenMode::kCreate);  // keeps the content
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Size(), 5);
    // The file holds 5 bytes, so writing at offset 7 leaves bytes 5 and 6 as a gap and makes the
    // size 8.
    EXPECT_EQ(file->WriteAt(7, "!", 1), 1);  // the gap reads as zeros
    char buf[16] = {};
    EXPECT_EQ(file->ReadAt(0, buf, sizeof buf), 8);
    // The length is passed explicitly because the expected text contains zero bytes, at which a
    // plain C string would end.
    EXPECT_EQ(std::string(buf, 8), std::string("hello\0\0!", 8));
    // Reading past the end is not an error: it returns 0, whereas a failure is -1.
    EXPECT_EQ(file->ReadAt(100, buf, 1), 0);
    EXPECT_TRUE(file->Resize(2));
    EXPECT_TRUE(file->Sync());
    EXPECT_TRUE(file->Close());
    // Only the first Close may succeed; a second one on the same handle reports failure.
    EXPECT_FALSE(file->Close());
  }
  EXPECT_EQ(ReadAll(fs, P("f")), "he");
  {
    auto file = fs.Open(P("f"), OpenMode::kRead);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->WriteAt(0, "x", 1), -1);
  }
  ASSERT_TRUE(fs.MakeFolder(P("d")));
  // kCreateExclusive is left out because an existing name gives it EEXIST, as checked above, and
  // not EISDIR.
  for (const OpenMode mode : {OpenMode::kRead, OpenMode::kReadWrite, OpenMode::kCreate, OpenMode::kTruncate}) {
    EXPECT_EQ(fs.Open(P("d"), mode, &error), nullptr) << static_cast<int>(mode);
    EXPECT_EQ(error, EISDIR) << static_cast<int>(mode);
  }
  EXPECT_TRUE(fs.Stat(P("d")).isFolder);  // a truncating open left it alone
  EXPECT_EQ(fs.Open(P("f/x"), OpenMode::kCreate, &error), nullptr);
  EXPECT_EQ(error, ENOTDIR);
}

// Each step starts from the names the previous one left: d/a replaces d/b, which then moves up to
// c, so that d is empty again by the time the listing is compared.
TEST_P(FileSystemContract, FoldersRenameDelete) {
  FileSystem& fs = *m_fs;
  ASSERT_TRUE(fs.MakeFolder(P("d")));
  EXPECT_TRUE(fs.MakeFolder(P("d")));  // existing is fine
  ASSERT_TRUE(WriteNew(fs, P("d/a"), "A"));
  ASSERT_TRUE(WriteNew(fs, P("d/b"), "B"));
  EXPECT_FALSE(fs.MakeFolder(P("d/a")));  // a file is in the way

  // Without replace, an existing target must stay untouched; the read below proves that "B" was
  // not overwritten before the failure was reported.
  EXPECT_FALSE(fs.Rename(P("d/a"), P("d/b"), false));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadAll(fs, P("d/b")), "B");
  EXPECT_TRUE(fs.Rename(P("d/a"), P("d/b"), true));
  EXPECT_EQ(ReadAll(fs, P("d/b")), "A");
  EXPECT_FALSE(fs.Stat(P("d/a")).exists);
  EXPECT_FALSE(fs.Rename(P("d/missing"), P("d/c"), false));
  EXPECT_TRUE(fs.Rename(P("d/b"), P("c"), false));

  std::vector<DirEntry> entries;
  ASSERT_TRUE(fs.List(m_base, &entries));
  std::vector<std::string> names;
  for (const DirEntry& e : entries) names.push_back(e.name + (e.isFolder ? "/" : ""));
  // Sorted because neither side promises this order: the double lists names in descending order,
  // and a real folder in no fixed one.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"c", "d/"}));
  EXPECT_FALSE(fs.List(P("c"), &entries));

  const FileStatus st = fs.Stat(P("c"));
  EXPECT_TRUE(st.exists);
  EXPECT_FALSE(st.isFolder);
  EXPECT_EQ(st.size, 1);
  EXPECT_TRUE(fs.Stat(P("d")).isFolder);

  // Delete takes files and DeleteFolder takes empty folders; neither does the other's work, nor
  // removes a folder together with its content.
  EXPECT_FALSE(fs.Delete(P("d")));  // not a file
  ASSERT_TRUE(WriteNew(fs, P("d/x"), "x"));
  EXPECT_FALSE(fs.DeleteFolder(P("d")));  // not empty
  EXPECT_TRUE(fs.Delete(P("d/x")));
  EXPECT_FALSE(fs.Delete(P("d/x")));
  EXPECT_TRUE(fs.DeleteFolder(P("d")));
  EXPECT_TRUE(fs.SyncFolder(m_base));
}

// A handle belongs to the file and not to the path it was opened by. It follows the file through a
// rename, and a different file that later takes the old name must not match.
TEST_P(FileSystemContract, AnOpenFileKnowsWhetherItIsTheOneAtAPath) {
  FileSystem& fs = *m_fs;
  ASSERT_TRUE(fs.MakeFolder(P("d")));
  auto kept = fs.Open(P("d/a"), OpenMode::kTruncate);
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->IsAt(P("d/a")));
  EXPECT_FALSE(kept->IsAt(P("d")));
  ASSERT_TRUE(fs.Rename(P("d/a"), P("moved"), false));
  EXPECT_FALSE(kept->IsAt(P("d/a")));  // moved away
  EXPECT_TRUE(kept->IsAt(P("moved")));
  ASSERT_TRUE(WriteNew(fs, P("d/a"), "new"));
  EXPECT_FALSE(kept->IsAt(P("d/a")));  // another file at the old path
  ASSERT_TRUE(WriteNew(fs, P("other"), "x"));
  ASSERT_TRUE(fs.Rename(P("other"), P("moved"), true));
  EXPECT_FALSE(kept->IsAt(P("moved")));  // renamed over
  auto deleted = fs.Open(P("b"), OpenMode::kTruncate);
  ASSERT_NE(deleted, nullptr);
  ASSERT_TRUE(fs.Delete(P("b")));
  EXPECT_FALSE(deleted->IsAt(P("b")));
  EXPECT_EQ(deleted->WriteAt(0, "y", 1), 1);  // still writable, but reachable by no path
  EXPECT_FALSE(fs.Stat(P("b")).exists);
  ASSERT_TRUE(deleted->Close());
  EXPECT_FALSE(deleted->IsAt(P("b")));
}

// Ends as Rename with replace does: to a new name, over an existing file, for a folder, and failing alike.
TEST_P(FileSystemContract, MoveToNewNameEndsAsARenameOverTheTarget) {
  FileSystem& fs = *m_fs;
  ASSERT_TRUE(fs.MakeFolder(P("c")));
  ASSERT_TRUE(fs.MakeFolder(P("p")));
  // Kept open across the moves so that IsAt can tell whether the same file arrived at the new name
  // or merely a copy of its bytes.
  auto held = fs.Open(P("c/a"), OpenMode::kTruncate);
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(held->WriteAt(0, "one", 3), 3);
  ASSERT_TRUE(fs.MoveToNewName(P("c/a"), P("p/new")));
  EXPECT_EQ(ReadAll(fs, P("p/new")), "one");
  EXPECT_FALSE(fs.Stat(P("c/a")).exists);
  EXPECT_TRUE(held->IsAt(P("p/new")));
  EXPECT_FALSE(held->IsAt(P("c/a")));

  ASSERT_TRUE(WriteNew(fs, P("c/b"), "two"));
  ASSERT_TRUE(fs.MoveToNewName(P("c/b"), P("p/new")));
  EXPECT_EQ(ReadAll(fs, P("p/new")), "two");
  EXPECT_FALSE(fs.Stat(P("c/b")).exists);
  EXPECT_FALSE(held->IsAt(P("p/new")));  // replaced

  ASSERT_TRUE(fs.MakeFolder(P("c/sub")));
  ASSERT_TRUE(fs.MoveToNewName(P("c/sub"), P("p/sub")));
  EXPECT_TRUE(fs.Stat(P("p/sub")).isFolder);
  EXPECT_FALSE(fs.Stat(P("c/sub")).exists);

  // The status must describe the call the caller made, with both paths and kRename as the
  // operation, whatever steps the move is built from. errno is read first, before another call can
  // change it.
  const FsStatus missing = fs.MoveToNewName(P("c/none"), P("p/new"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(missing.operation(), FsOperation::kRename);
  EXPECT_EQ(missing.path(), P("c/none"));
  EXPECT_EQ(missing.target(), P("p/new"));
  EXPECT_EQ(missing.error(), ENOENT);
  EXPECT_EQ(ReadAll(fs, P("p/new")), "two");
  ASSERT_TRUE(WriteNew(fs, P("c/d"), "three"));
  // A failed move must leave the source in place, which the next line confirms.
  EXPECT_EQ(fs.MoveToNewName(P("c/d"), P("nofolder/x")).error(), ENOENT);
  EXPECT_EQ(ReadAll(fs, P("c/d")), "three");
}

// More entries than one read of the folder returns, each listed once.
TEST_P(FileSystemContract, ListsEveryEntryOfALargeFolder) {
  FileSystem& fs = *m_fs;
  ASSERT_TRUE(fs.MakeFolder(P("many")));
  std::vector<std::string> made;
  // The 1500 names alone come to over 39,000 bytes, which is what pushes the real listing past a
  // single read.
  for (int i = 0; i < 1500; ++i) {
    made.push_back("entry_with_a_long_name_" + std::to_string(i));
    ASSERT_TRUE(WriteNew(fs, P("many/" + made.back()), ""));
  }
  ASSERT_TRUE(fs.MakeFolder(P("many/sub")));
  made.push_back("sub/");
  std::vector<DirEntry> entries;
  ASSERT_TRUE(fs.List(P("many"), &entries));
  std::vector<std::string> names;
  for (const DirEntry& e : entries) names.push_back(e.name + (e.isFolder ? "/" : ""));
  std::sort(names.begin(), names.end());
  // The names were made in numeric order, but byte order puts "10" before "2", so both lists are
  // sorted. Duplicates are kept, so an entry listed twice fails the comparison just as a missing
  // one does.
  std::sort(made.begin(), made.end());
  EXPECT_EQ(names, made);
}

TEST_P(FileSystemContract, ModesAndPrivateFolders) {
  FileSystem& fs = *m_fs;
  ASSERT_TRUE(fs.MakePrivateFolder(P("p")));
  EXPECT_EQ(fs.Stat(P("p")).mode, 0700u);
  ASSERT_TRUE(fs.MakeFolder(P("open")));
  // An existing folder is accepted, but its mode must be narrowed to 0700 and not left as
  // MakeFolder set it.
  EXPECT_TRUE(fs.MakePrivateFolder(P("open")));
  EXPECT_EQ(fs.Stat(P("open")).mode, 0700u);
  ASSERT_TRUE(WriteNew(fs, P("f"), "x"));
  EXPECT_FALSE(fs.MakePrivateFolder(P("f")));
  auto file = fs.Open(P("f"), OpenMode::kReadWrite);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->SetMode(0600));
  EXPECT_EQ(fs.Stat(P("f")).mode, 0600u);
}

TEST_P(FileSystemContract, UniqueFiles) {
  FileSystem& fs = *m_fs;
  std::string a, b;
  auto fa = CreateUniqueFile(fs, m_base, "t-", ".tmp", &a);
  // The trailing slash is deliberate: the folder may be given with or without one.
  auto fb = CreateUniqueFile(fs, m_base + "/", "t-", ".tmp", &b);
  ASSERT_TRUE(fa && fb);
  EXPECT_NE(a, b);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(a.rfind(m_base + "/t-", 0), 0u);
  EXPECT_EQ(a.substr(a.size() - 4), ".tmp");
  EXPECT_EQ(fs.Stat(a).size, 0);
  FsError error = 0;
  EXPECT_EQ(CreateUniqueFile(fs, P("missing"), "t-", "", &a, &error), nullptr);
  EXPECT_EQ(error, ENOENT);
}

// Bool() yields false and then true; the names match the choice made in SetUp, so a failure shows
// which implementation broke the contract.
INSTANTIATE_TEST_SUITE_P(Both, FileSystemContract, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Double" : "Posix"; });

// The count starts when the fault is set: write 1 passes, write 2 fails and stores nothing, write
// 3 passes because the fault is spent. "c" therefore lands at offset 1, giving "ac", and the
// failed call is still counted.
TEST(FaultFileSystem, FailsTheNthCallOnce) {
  FaultFileSystem fs;
  fs.PutFolder("/d");
  fs.FailCall(FsCall::kWrite, 2, ENOSPC);
  auto file = fs.Open("/d/f", OpenMode::kCreate);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->WriteAt(0, "a", 1), 1);
  EXPECT_EQ(file->WriteAt(1, "b", 1), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(file->WriteAt(1, "c", 1), 1);
  EXPECT_EQ(fs.GetFile("/d/f"), "ac");
  EXPECT_EQ(fs.CallCount(FsCall::kWrite), 3);
}

TEST(FaultFileSystem, CountsTheListsOfEachFolderHoweverSpelt) {
  FaultFileSystem fs;
  fs.PutFolder("/a/b");
  std::vector<DirEntry> entries;
  ASSERT_TRUE(fs.List("/a/b", &entries));
  // A relative path, a doubled separator and a trailing one all name the same folder as /a/b, as
  // does the "." below.
  ASSERT_TRUE(fs.List("a//b/", &entries));
  fs.FailCall(FsCall::kList, 1);
  EXPECT_FALSE(fs.List("/a/./b", &entries));
  ASSERT_TRUE(fs.List("/a", &entries));
  // Two successful lists and the one that failed make 3; listing the parent adds nothing to the
  // child's count.
  EXPECT_EQ(fs.ListCount("/a/b/"), 3);
  EXPECT_EQ(fs.ListCount("/a"), 1);
  EXPECT_EQ(fs.ListCount("/a/c"), 0);
}

TEST(FaultFileSystem, FailsEveryCallOfAKindFromTheNth) {
  FaultFileSystem fs;
  fs.FailCallsFrom(FsCall::kRename, 2, EXDEV);
  fs.PutFile("/a", "1");
  EXPECT_TRUE(fs.Rename("/a", "/b", false));
  // A failed rename changes nothing, so the file stays at /b and the last rename can still find it
  // once the faults are cleared.
  EXPECT_FALSE(fs.Rename("/b", "/c", false));
  EXPECT_EQ(errno, EXDEV);
  EXPECT_FALSE(fs.Rename("/b", "/c", false));
  fs.ClearFaults();
  EXPECT_TRUE(fs.Rename("/b", "/c", false));
}

TEST(FaultFileSystem, FailsTheNthCallOfAnyKind) {
  FaultFileSystem fs;
  fs.FailCall(FsCall::kAny, 3, EACCES);
  FsError error = 0;
  auto file = fs.Open("/f", OpenMode::kCreate, &error);  // 1
  ASSERT_TRUE(file);
  EXPECT_EQ(file->WriteAt(0, "x", 1), 1);  // 2
  EXPECT_FALSE(file->Sync());              // 3
  EXPECT_EQ(errno, EACCES);
  EXPECT_TRUE(file->Sync());
  // One open has already been made, yet 1 means the next open, because numbering restarts when a
  // fault is set.
  fs.FailCall(FsCall::kOpen, 1, EMFILE);
  EXPECT_EQ(fs.Open("/f", OpenMode::kRead, &error), nullptr);
  EXPECT_EQ(error, EMFILE);
}

TEST(FaultFileSystem, CloseFailureStillClosesTheHandle) {
  FaultFileSystem fs;
  auto file = fs.Open("/f", OpenMode::kCreate);
  ASSERT_TRUE(file);
  EXPECT_EQ(fs.OpenHandleCount(), 1);
  fs.FailCall(FsCall::kClose, 1);
  // The handle is gone even though Close reports an error, so a caller has nothing left to retry
  // on it.
  EXPECT_FALSE(file->Close());
  EXPECT_EQ(fs.OpenHandleCount(), 0);
  EXPECT_EQ(file->WriteAt(0, "x", 1), -1);
}

TEST(FaultFileSystem, CountsOpenHandles) {
  FaultFileSystem fs;
  fs.PutFile("/f", "x");
  auto a = fs.Open("/f", OpenMode::kRead);
  auto b = fs.Open("/f", OpenMode::kRead);
  EXPECT_EQ(fs.OpenHandleCount(), 2);
  // Destroying a handle without Close must release it too, or tests that look for leaked handles
  // would count it.
  a.reset();
  EXPECT_EQ(fs.OpenHandleCount(), 1);
  EXPECT_TRUE(b->Close());
  EXPECT_EQ(fs.OpenHandleCount(), 0);
}

TEST(FaultFileSystem, FullDiskFailsWritesAndResizes) {
  FaultFileSystem fs;
  fs.PutFile("/old", "0123456789");
  // 10 of 16 bytes are used, which leaves 6 for growth: 8 bytes do not fit, a resize to 7 fails,
  // and one to 6 fits exactly.
  fs.SetCapacity(16);
  EXPECT_EQ(fs.UsedBytes(), 10);
  auto file = fs.Open("/new", OpenMode::kCreate);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->WriteAt(0, "abcdefgh", 8), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(fs.GetFile("/new"), "");
  EXPECT_FALSE(file->Resize(7));
  EXPECT_TRUE(file->Resize(6));
  EXPECT_EQ(file->WriteAt(0, "abcdef", 6), 6);  // in place: no growth

  fs.SetPartialWrites(true);
  EXPECT_TRUE(file->Resize(2));
  // Shrinking to 2 bytes frees 4, so "CDEF" lands and the disk is full again. The call still
  // returns -1 and not 4, so the caller is not told how much was stored.
  EXPECT_EQ(file->WriteAt(2, "CDEFGHIJ", 8), -1);
  EXPECT_EQ(fs.GetFile("/new"), "abCDEF");
  EXPECT_EQ(fs.UsedBytes(), 16);

  // A deleted file still open keeps its space until it is closed.
  EXPECT_TRUE(fs.Delete("/new"));
  EXPECT_EQ(fs.UsedBytes(), 16);
  file.reset();
  EXPECT_EQ(fs.UsedBytes(), 10);
}

TEST(FaultFileSystem, CrashDropsUnsyncedData) {
  FaultFileSystem fs;
  fs.PutFile("/d/kept", "old");
  {
    auto file = fs.Open("/d/kept", OpenMode::kReadWrite);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->WriteAt(0, "new", 3), 3);
    EXPECT_TRUE(file->Sync());
    EXPECT_EQ(file->WriteAt(3, "+more", 5), 5);  // after the sync: lost
  }
  {
    auto file = fs.Open("/d/created", OpenMode::kCreate);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->WriteAt(0, "x", 1), 1);
    // Syncing a file does not make its name durable: without SyncFolder on /d, the crash drops the
    // entry although its data was synced.
    EXPECT_TRUE(file->Sync());  // the data, but not the folder entry
  }
  fs.Crash();
  EXPECT_EQ(fs.GetFile("/d/kept"), "new");
  EXPECT_FALSE(fs.Exists("/d/created"));
}

TEST(FaultFileSystem, CrashRevertsUnsyncedFolderChanges) {
  FaultFileSystem fs;
  fs.PutFile("/d/target", "old");
  fs.PutFile("/d/gone", "g");
  fs.PutFile("/d/tmp", "new");
  ASSERT_TRUE(fs.Rename("/d/tmp", "/d/target", true));
  ASSERT_TRUE(fs.Delete("/d/gone"));
  ASSERT_TRUE(fs.MakeFolder("/d/sub"));
  EXPECT_EQ(fs.GetFile("/d/target"), "new");
  fs.Crash();
  // The crash brings back both /d/gone and /d/tmp, drops /d/sub, and gives /d/target its old file
  // again. This is also why the same rename can be repeated below.
  EXPECT_EQ(fs.ListTree(), (std::vector<std::string>{"/d/", "/d/gone", "/d/target", "/d/tmp"}));
  EXPECT_EQ(fs.GetFile("/d/target"), "old");

  ASSERT_TRUE(fs.Rename("/d/tmp", "/d/target", true));
  // Only this call differs from the first round, and it is what makes the rename last. The content
  // needs no sync of its own since PutFile made it durable.
  ASSERT_TRUE(fs.SyncFolder("/d"));
  fs.Crash();
  EXPECT_EQ(fs.GetFile("/d/target"), "new");
  EXPECT_FALSE(fs.Exists("/d/tmp"));
}

TEST(FaultFileSystem, CrashClosesHandlesAndSplitsSharedNames) {
  FaultFileSystem fs;
  fs.PutFile("/a/f", "1");
  fs.PutFolder("/b");
  auto file = fs.Open("/a/f", OpenMode::kReadWrite);
  ASSERT_TRUE(file);
  ASSERT_TRUE(fs.Rename("/a/f", "/b/f", false));
  ASSERT_TRUE(fs.SyncFolder("/b"));  // /a still holds f durably: two names survive
  fs.Crash();
  EXPECT_EQ(fs.OpenHandleCount(), 0);
  EXPECT_EQ(file->WriteAt(0, "x", 1), -1);
  EXPECT_EQ(errno, EIO);
  // Both names lead back to what was one file. WriteNew empties and rewrites /a/f in place, so
  // /b/f would read "changed" too if the crash had left them sharing it.
  ASSERT_TRUE(WriteNew(fs, "/a/f", "changed"));
  EXPECT_EQ(fs.GetFile("/b/f"), "1");
}

TEST(FaultFileSystem, SyncEverythingMakesTheStateDurable) {
  FaultFileSystem fs;
  ASSERT_TRUE(fs.MakeFolder("/x"));
  ASSERT_TRUE(WriteNew(fs, "/x/f", "data"));
  // Neither the folder entry nor the data was synced before, so without this call the crash would
  // remove /x altogether.
  fs.SyncEverything();
  fs.Crash();
  EXPECT_EQ(fs.GetFile("/x/f"), "data");
}

// The numbers beside the calls are the indexes of the recorded changes. Opening /d/a adds none,
// because the file exists and is not emptied, while WriteNew adds two.
TEST(FaultFileSystem, AKillKeepsExactlyTheChangesBeforeItsPoint) {
  FaultFileSystem fs;
  fs.PutFile("/d/a", "old");
  fs.StartRecording();
  auto a = fs.Open("/d/a", OpenMode::kReadWrite);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->WriteAt(0, "NEW", 3), 3);            // 0
  ASSERT_TRUE(a->Sync());                           // 1
  ASSERT_TRUE(WriteNew(fs, "/d/tmp", "12345678"));  // 2 created, 3 written
  ASSERT_TRUE(fs.Rename("/d/tmp", "/d/b", true));   // 4
  ASSERT_TRUE(fs.Delete("/d/a"));                   // 5
  ASSERT_EQ(a->WriteAt(3, "!", 1), 1);              // 6, to a file that has no name
  ASSERT_EQ(fs.RecordedChanges(), 7);
  EXPECT_EQ(fs.RecordedCall(2), FsCall::kOpen);
  EXPECT_EQ(fs.RecordedCall(4), FsCall::kRename);
  // Valid indexes run from 0 to 6, so 7 is just outside the recording. KillAt does accept 7,
  // meaning that all the changes were applied.
  EXPECT_EQ(fs.RecordedCall(7), FsCall::kAny);

  struct Point {
    int64_t k;
    bool torn;
    std::vector<std::string> tree;
    std::string a, tmp, b;
  };
  // A torn write lands half its bytes, rounded down: 1 of 3 turns "old" into "Nld", and 4 of 8
  // leave "1234". Unlike a crash, a kill keeps writes that were not synced, so point 1 reads "NEW"
  // although the sync comes after it.
  const Point points[] = {
      {0, false, {"/d/", "/d/a"}, "old", "", ""},
      {0, true, {"/d/", "/d/a"}, "Nld", "", ""},
      {3, false, {"/d/", "/d/a", "/d/tmp"}, "NEW", "", ""},
      {3, true, {"/d/", "/d/a", "/d/tmp"}, "NEW", "1234", ""},
      {5, false, {"/d/", "/d/a", "/d/b"}, "NEW", "", "12345678"},
      {7, false, {"/d/", "/d/b"}, "", "", "12345678"},
      {1, true, {"/d/", "/d/a"}, "NEW", "", ""},  // back to an earlier point; a sync does not tear
  };
  for (const Point& point : points) {
    fs.KillAt(point.k, point.torn);
    EXPECT_EQ(fs.ListTree(), point.tree) << point.k;
    EXPECT_EQ(fs.GetFile("/d/a").value_or(""), point.a) << point.k;
    // A missing file and an empty one both read as "" here; the tree comparison tells them apart,
    // as at point 3 without tearing, where /d/tmp exists but is empty.
    EXPECT_EQ(fs.GetFile("/d/tmp").value_or(""), point.tmp) << point.k;
    EXPECT_EQ(fs.GetFile("/d/b").value_or(""), point.b) << point.k;
  }
  EXPECT_EQ(fs.OpenHandleCount(), 0);
  EXPECT_EQ(a->WriteAt(0, "x", 1), -1);
  EXPECT_EQ(errno, EIO);

  // What the changes before the point synced survives a crash after it; the rest does not.
  fs.KillAt(5);
  // Change 1 synced the data of /d/a, so "NEW" survives. /d itself was not synced while recording,
  // so the file created as tmp and renamed to b disappears.
  fs.Crash();
  EXPECT_EQ(fs.ListTree(), (std::vector<std::string>{"/d/", "/d/a"}));
  EXPECT_EQ(fs.GetFile("/d/a"), "NEW");
  // After a kill the file system works on, unrecorded.
  ASSERT_TRUE(WriteNew(fs, "/d/c", "c"));
  // WriteNew would have added two entries; the count stays at 7 because KillAt ended the recording
  // but kept it.
  EXPECT_EQ(fs.RecordedChanges(), 7);
}

// Each call that changes a file or folder is one recorded change of its kind, so that a kill-point
// test kills before it; reads, listings and closes are none.
TEST(FaultFileSystem, EveryKindOfChangeIsRecorded) {
  FaultFileSystem fs;
  fs.PutFile("/d/a", "old");
  fs.PutFile("/d/gone", "x");
  fs.StartRecording();
  auto a = fs.Open("/d/a", OpenMode::kReadWrite);
  ASSERT_TRUE(a);
  char byte = 0;
  ASSERT_EQ(a->ReadAt(0, &byte, 1), 1);
  ASSERT_EQ(a->WriteAt(0, "n", 1), 1);
  ASSERT_TRUE(a->Sync());
  ASSERT_TRUE(a->Resize(1));
  ASSERT_TRUE(a->SetMode(0600));
  ASSERT_TRUE(a->Close());
  // Creating a file is logged as kOpen, while the truncating open of an existing one below is
  // logged as kResize. The handles are temporaries and close at once, which adds no entry.
  ASSERT_TRUE(fs.Open("/d/new", OpenMode::kCreateExclusive));
  ASSERT_TRUE(fs.Open("/d/a", OpenMode::kTruncate));
  ASSERT_TRUE(fs.Rename("/d/new", "/d/b", true));
  // A move is a single kRename entry, so no kill point falls halfway through it.
  ASSERT_TRUE(fs.MoveToNewName("/d/b", "/d/c"));
  ASSERT_TRUE(fs.Delete("/d/gone"));
  ASSERT_TRUE(fs.MakeFolder("/d/e"));
  ASSERT_TRUE(fs.DeleteFolder("/d/e"));
  std::vector<DirEntry> entries;
  ASSERT_TRUE(fs.List("/d", &entries));
  ASSERT_TRUE(fs.SyncFolder("/d"));
  // In call order; the second kResize is the truncating open, the second kRename is MoveToNewName,
  // and the second kDelete is DeleteFolder.
  const std::vector<FsCall> expected = {FsCall::kWrite,  FsCall::kSync,       FsCall::kResize, FsCall::kSetMode,
                                        FsCall::kOpen,   FsCall::kResize,     FsCall::kRename, FsCall::kRename,
                                        FsCall::kDelete, FsCall::kMakeFolder, FsCall::kDelete, FsCall::kSyncFolder};
  std::vector<FsCall> recorded;
  for (int64_t k = 0; k < fs.RecordedChanges(); ++k) recorded.push_back(fs.RecordedCall(k));
  EXPECT_EQ(recorded, expected);
}

TEST(FaultFileSystem, HandlesOutliveTheFileSystem) {
  // Declared outside the block so that the file system is destroyed first. The handle must then
  // fail its calls, and its own destruction at the end of the test must not reach into the dead
  // object.
  std::unique_ptr<File> file;
  {
    FaultFileSystem fs;
    file = fs.Open("/f", OpenMode::kCreate);
    ASSERT_TRUE(file);
  }
  EXPECT_EQ(file->WriteAt(0, "x", 1), -1);
  EXPECT_FALSE(file->Close());
}

TEST(FaultFileSystem, InstalledAsTheProcessFileSystem) {
  FaultFileSystem fs;
  {
    ScopedFileSystem scope(fs);
    EXPECT_EQ(&GetFileSystem(), &fs);
  }
  // Leaving the scope must put the previous file system back, or later tests in the same process
  // would run on a destroyed double.
  EXPECT_EQ(&GetFileSystem(), &GetPosixFileSystem());
}

}  // namespace
}  // namespace orvi::test
