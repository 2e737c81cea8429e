/*
 * Exercises whole-file replacement through a temporary file, mostly on a FaultFileSystem that a
 * test fills, arms with a failure and then inspects. The recurring path is: put the old content,
 * arm one fault, write, then compare the content and the folder listing with what they were. A
 * simulated crash afterwards tells content that is merely visible from content that was synced.
 * One test uses the POSIX file system in a temporary folder, because it is about real mode bits.
 * The last tests cover piecewise writing, clean-up after a killed write and the splitting of
 * paths.
 */
#include "platform/atomic_write.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/test_paths.h"

namespace orvi {
namespace {

using test::FaultFileSystem;
using test::FsCall;

// The lengths matter to the full-disk faults: kOld has 29 bytes and kNew 49.
const std::string kOld = "old content that must survive";
const std::string kNew = "the new content, somewhat longer than the old one";

// Each parameter pairs a name, which becomes the test's suffix, with a function that arms the
// fault.
class AtomicWriteFault : public ::testing::TestWithParam<test::NamedFault> {};

TEST_P(AtomicWriteFault, ReportsFailureAndKeepsTheOldFile) {
  FaultFileSystem fs;
  fs.PutFile("/d/target.xml", kOld);
  // Listed before the fault is armed, so that only the write can run into it.
  const std::vector<std::string> before = fs.ListTree();
  GetParam().arm(fs);
  EXPECT_FALSE(WriteFileAtomically(fs, "/d/target.xml", kNew.data(), kNew.size(), true));
  // Healed first, so that the checks below do not run into the armed fault themselves.
  fs.Heal();
  EXPECT_EQ(fs.GetFile("/d/target.xml"), kOld);
  EXPECT_EQ(fs.ListTree(), before);  // no temporary left behind
  EXPECT_EQ(fs.OpenHandleCount(), 0);
  // After a crash the old content must still be there: it was never replaced, not even for a
  // moment that reached the disk.
  fs.Crash();
  EXPECT_EQ(fs.GetFile("/d/target.xml"), kOld);
}

// A failing folder sync is left out on purpose: it strikes when the new content is already in
// place, so this suite's expectations would not hold. FolderSyncFailureIsReported covers it.
INSTANTIATE_TEST_SUITE_P(
    Faults, AtomicWriteFault,
    ::testing::Values(test::NamedFault{"Open", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kOpen, 1, EACCES); }},
                      test::NamedFault{"SetMode", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kSetMode, 1); }},
                      test::NamedFault{"Write", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kWrite, 1); }},
                      test::NamedFault{"Sync", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kSync, 1); }},
                      test::NamedFault{"Close", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kClose, 1); }},
                      test::NamedFault{"Rename", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kRename, 1, EXDEV); }},
                      test::NamedFault{
                          "FullDisk",
                          [](FaultFileSystem& fs) { fs.SetCapacity(static_cast<int64_t>(kOld.size() + 10)); }},
                      test::NamedFault{"FullDiskPartialWrite",
                                       [](FaultFileSystem& fs) {
                                         // 29 + 10 = 39 bytes, too few for the 49 of kNew, so the
                                         // write must run out of space.
                                         fs.SetCapacity(static_cast<int64_t>(kOld.size() + 10));
                                         fs.SetPartialWrites(true);
                                       }}),
    [](const auto& info) { return std::string(info.param.name); });

// The failure names the step that failed, with its path and errno.
TEST(AtomicWrite, ReportsTheCauseOfItsFailure) {
  struct Case {
    FsCall call;
    FsError error;
    FsOperation operation;
    bool onTemporary;  // the path is the temporary file's, not the folder or the target
  };
  // A failed open or folder sync is reported against the folder "/d"; the other steps name the
  // temporary.
  const Case cases[] = {
      {FsCall::kOpen, EACCES, FsOperation::kCreateFile, false},
      {FsCall::kWrite, ENOSPC, FsOperation::kWrite, true},
      {FsCall::kSync, EIO, FsOperation::kSync, true},
      {FsCall::kRename, EXDEV, FsOperation::kRename, true},
      {FsCall::kSyncFolder, EIO, FsOperation::kSyncFolder, false},
  };
  for (const Case& c : cases) {
    // Puts the number of the failing call into the output, since all cases share the same lines.
    SCOPED_TRACE(static_cast<int>(c.call));
    FaultFileSystem fs;
    fs.PutFile("/d/target.xml", kOld);
    fs.FailCall(c.call, 1, c.error);
    const FsStatus status = WriteFileAtomically(fs, "/d/target.xml", kNew.data(), kNew.size(), true);
    EXPECT_EQ(status.error(), c.error);
    EXPECT_EQ(status.operation(), c.operation);
    if (c.onTemporary) {
      // rfind from position 0 tests for a prefix. Only the prefix is fixed: the temporary sits
      // beside the target, and the rest of its name varies.
      EXPECT_EQ(status.path().rfind("/d/.target.xml.", 0), 0u) << status.path();
    } else {
      EXPECT_EQ(status.path(), "/d");
    }
    // A rename involves two paths, so only there is the second one filled in.
    EXPECT_EQ(status.target(), c.call == FsCall::kRename ? "/d/target.xml" : "");
  }
}

TEST(AtomicWrite, ReplacesDurably) {
  FaultFileSystem fs;
  fs.PutFile("/d/target.xml", kOld);
  ASSERT_TRUE(WriteFileAtomically(fs, "/d/target.xml", kNew.data(), kNew.size(), true));
  EXPECT_EQ(fs.GetFile("/d/target.xml"), kNew);
  EXPECT_EQ(fs.ListTree(), (std::vector<std::string>{"/d/", "/d/target.xml"}));
  // The new content survives only if both the file and its folder entry were synced before the
  // call returned.
  fs.Crash();
  EXPECT_EQ(fs.GetFile("/d/target.xml"), kNew);
}

TEST(AtomicWrite, CreatesAMissingFileDurably) {
  FaultFileSystem fs;
  // The folder must exist beforehand: the writer creates the file but not its folder.
  fs.PutFolder("/d");
  ASSERT_TRUE(WriteFileAtomically(fs, "/d/new", "x", 1, true));
  fs.Crash();
  EXPECT_EQ(fs.GetFile("/d/new"), "x");
}

TEST(AtomicWrite, FolderSyncFailureIsReported) {
  FaultFileSystem fs;
  fs.PutFile("/d/target.xml", kOld);
  // The folder is synced after the rename, so here a false result does not mean that the target is
  // untouched. Callers must not conclude that the old content is still in place.
  fs.FailCall(FsCall::kSyncFolder, 1);
  EXPECT_FALSE(WriteFileAtomically(fs, "/d/target.xml", kNew.data(), kNew.size(), true));
  // In place but not durable: a crash takes it back to the old content.
  EXPECT_EQ(fs.GetFile("/d/target.xml"), kNew);
  fs.Crash();
  EXPECT_EQ(fs.GetFile("/d/target.xml"), kOld);
}

TEST(AtomicWrite, NotDurableWithoutSyncsButStillWhole) {
  FaultFileSystem fs;
  fs.PutFile("/d/t", kOld);
  // The last argument asks for durability. With false no sync is made, yet the content still
  // changes as a whole.
  ASSERT_TRUE(WriteFileAtomically(fs, "/d/t", "abc", 3, false));
  EXPECT_EQ(fs.CallCount(FsCall::kSync), 0);
  EXPECT_EQ(fs.CallCount(FsCall::kSyncFolder), 0);
  EXPECT_EQ(fs.GetFile("/d/t"), "abc");
  // The 1 counts from this call on: the write above has already gone through, and the next one
  // fails.
  fs.FailCall(FsCall::kWrite, 1);
  EXPECT_FALSE(WriteFileAtomically(fs, "/d/t", kNew.data(), kNew.size(), false));
  EXPECT_EQ(fs.GetFile("/d/t"), "abc");
}

TEST(AtomicWrite, KeepsThePermissionBits) {
  test::TempFolder temp;
  FileSystem& fs = GetPosixFileSystem();
  const std::string path = temp.Join("secret.cfg");
  ASSERT_TRUE(WriteFileAtomically(fs, path, "k1", 2, true));
  {
    // The block closes the file before it is replaced.
    auto file = fs.Open(path, OpenMode::kReadWrite);
    ASSERT_TRUE(file && file->SetMode(0600));
  }
  ASSERT_TRUE(WriteFileAtomically(fs, path, "k2", 2, true));
  // The replacement is a new file, so the bits must have been carried over from the one it
  // replaced.
  EXPECT_EQ(fs.Stat(path).mode, 0600u);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(fs, path, &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "k2");
}

TEST(AtomicWrite, RefusesMissingFolderAndFolderTarget) {
  FaultFileSystem fs;
  fs.PutFolder("/d/sub");
  EXPECT_FALSE(WriteFileAtomically(fs, "/none/t", "x", 1, true));
  EXPECT_FALSE(WriteFileAtomically(fs, "/d/sub", "x", 1, true));
  // Null data is refused when the size is not zero.
  EXPECT_FALSE(WriteFileAtomically(fs, "/d/t", nullptr, 1, true));
  EXPECT_EQ(fs.ListTree(), (std::vector<std::string>{"/d/", "/d/sub/"}));
}

TEST(AtomicWrite, StreamsInPieces) {
  FaultFileSystem fs;
  fs.PutFolder("/d");
  AtomicFileWriter writer(fs, "/d/t");
  ASSERT_TRUE(writer.Begin());
  EXPECT_TRUE(writer.Append("ab", 2));
  // An empty piece succeeds and adds nothing.
  EXPECT_TRUE(writer.Append("", 0));
  EXPECT_TRUE(writer.Append("cd", 2));
  // Until Commit the pieces are only in the temporary, and the target does not exist.
  EXPECT_FALSE(fs.Exists("/d/t"));
  ASSERT_TRUE(writer.Commit(true));
  EXPECT_EQ(fs.GetFile("/d/t"), "abcd");
}

TEST(AtomicWrite, AbandonedWriterLeavesNothing) {
  FaultFileSystem fs;
  fs.PutFile("/d/t", kOld);
  {
    // Never committed: leaving the block destroys the writer, which must take its temporary with
    // it.
    AtomicFileWriter writer(fs, "/d/t");
    ASSERT_TRUE(writer.Begin());
    EXPECT_TRUE(writer.Append("zz", 2));
  }
  EXPECT_EQ(fs.ListTree(), (std::vector<std::string>{"/d/", "/d/t"}));
  EXPECT_EQ(fs.GetFile("/d/t"), kOld);
}

TEST(AtomicWrite, TheTemporaryOfAKilledWriteIsRemovedAndNothingElse) {
  FaultFileSystem fs;
  fs.PutFile("/d/t.xml", kOld);
  // Names that only look like the writer's: kept, as a user's files.
  const std::vector<std::string> users = {
      "/d/.t.xml.tmp",           "/d/t.xml.abcdefghij.tmp", "/d/.t.xml.ABCDEFGHIJ.tmp",
      "/d/.t.xml.abcdefghi.tmp", "/d/.t.xml.abcdefghij.tm", "/d/..abcdefghij.tmp"};
  // Each name misses the writer's form in one point: no letters, no leading dot, capitals, nine
  // letters for ten, a cut suffix, or no target name.
  for (const std::string& path : users) fs.PutFile(path, "mine");
  // A fully matching name, but in a subfolder: the clean-up must not descend.
  fs.PutFile("/d/sub/.t.xml.abcdefghij.tmp", "below the folder");
  const std::vector<std::string> kept = fs.ListTree();
  fs.StartRecording();
  ASSERT_TRUE(WriteFileAtomically(fs, "/d/t.xml", kNew.data(), kNew.size(), true));
  const int64_t changes = fs.RecordedChanges();
  // Both ends count: k = 0 is the state before the first change, k = changes the finished write.
  for (int64_t k = 0; k <= changes; ++k) {
    SCOPED_TRACE("kill before change " + std::to_string(k));
    fs.KillAt(k);
    // Odd rounds pass the folder with a trailing slash, even ones without; both forms must work.
    EXPECT_TRUE(RemoveLeftTemporaries(fs, k % 2 ? "/d/" : "/d"));
    EXPECT_EQ(fs.ListTree(), kept);
    const std::optional<std::string> content = fs.GetFile("/d/t.xml");
    // Either content is right, depending on whether the rename came before the kill, but never a
    // mixture.
    EXPECT_TRUE(content == kOld || content == kNew);
  }
}

TEST(AtomicWrite, FolderOfPath) {
  // The slash is dropped except for the root, and a bare name lies in the current folder.
  EXPECT_EQ(FolderOfPath("/a/b/c"), "/a/b");
  EXPECT_EQ(FolderOfPath("/c"), "/");
  EXPECT_EQ(FolderOfPath("c"), ".");
  EXPECT_EQ(FolderOfPath("a/c"), "a");
}

}  // namespace
}  // namespace orvi
