/*
 * Checks that a failed file call reports the same operation, paths and errno from the POSIX file
 * system as from the test double. One table of failures runs against both, with paths relative to
 * a base that differs between them. The remaining tests use the double to inject errors and to
 * check that a success stays empty, and then check which failure a nest of FsFailureScope objects
 * keeps.
 */
#include "platform/fs_status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "platform/file_system.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/test_paths.h"

namespace orvi {
namespace {

using test::FaultFileSystem;
using test::FsCall;

// One row of the table. Paths are relative because the base is /base on the double and a temporary
// folder on the real system; the test puts the base before them and in place of each $ in text.
struct FailureCase {
  const char* name;
  std::function<FsStatus(FileSystem&, const std::string& base)> call;
  FsOperation operation;
  const char* path;    // below base
  const char* target;  // below base; "" when none
  FsError error;
  const char* text;  // Text(), with $ for base
};

const FailureCase kFailures[] = {
    {"RenameOfAMissingFile", [](FileSystem& fs, const std::string& b) { return fs.Rename(b + "/a", b + "/b", false); },
     FsOperation::kRename, "/a", "/b", ENOENT, "rename of '$/a' to '$/b': No such file or directory"},
    {"DeleteOfAMissingFile", [](FileSystem& fs, const std::string& b) { return fs.Delete(b + "/a"); },
     FsOperation::kDelete, "/a", "", ENOENT, "delete of '$/a': No such file or directory"},
    {"ListOfAMissingFolder",
     [](FileSystem& fs, const std::string& b) {
       std::vector<DirEntry> entries;
       return fs.List(b + "/none", &entries);
     },
     FsOperation::kList, "/none", "", ENOENT, "listing of folder '$/none': No such file or directory"},
    {"RemovalOfAFolderThatIsNotEmpty",
     [](FileSystem& fs, const std::string& b) {
       EXPECT_TRUE(fs.MakeFolder(b + "/d"));
       // The file makes the removal below fail with ENOTEMPTY. Both setup steps are checked, so
       // that a broken setup is not mistaken for the failure being tested.
       EXPECT_TRUE(fs.Open(b + "/d/f", OpenMode::kCreate));
       return fs.DeleteFolder(b + "/d");
     },
     FsOperation::kDeleteFolder, "/d", "", ENOTEMPTY, "removal of folder '$/d': Directory not empty"},
};

// The same failures from the real file system and the double carry the same cause.
class FileLayerFailure : public ::testing::TestWithParam<std::tuple<bool, FailureCase>> {};

TEST_P(FileLayerFailure, CarriesOperationPathAndErrno) {
  const auto& [useDouble, c] = GetParam();
  FaultFileSystem fault;
  test::TempFolder temp;
  fault.PutFolder("/base");
  FileSystem& fs = useDouble ? static_cast<FileSystem&>(fault) : GetPosixFileSystem();
  const std::string base = useDouble ? "/base" : temp.path();

  const FsStatus status = c.call(fs, base);
  // Copied before the checks, since a library call made by them may change errno.
  const FsError seen = errno;
  EXPECT_FALSE(status);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.operation(), c.operation);
  EXPECT_EQ(status.path(), base + c.path);
  // An empty target has the terminator as its first character, which selects "" here and not the
  // bare base.
  EXPECT_EQ(status.target(), *c.target ? base + c.target : "");
  EXPECT_EQ(status.error(), c.error);
  EXPECT_EQ(seen, c.error);  // errno is set as before
  std::string expected;
  // With base /base, "$/a" becomes "/base/a".
  for (const char* p = c.text; *p; ++p) expected += *p == '$' ? base : std::string(1, *p);
  EXPECT_EQ(status.Text(), expected);
}

// Two file systems times four rows give eight tests, named like PosixRenameOfAMissingFile. Row
// names must differ, because GoogleTest refuses duplicate names within a suite.
INSTANTIATE_TEST_SUITE_P(Cases, FileLayerFailure, ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kFailures)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Double" : "Posix") +
                                  std::get<1>(info.param).name;
                         });

TEST(FsStatus, InjectedErrorsOfTheDoubleNameTheCallAndItsPath) {
  FaultFileSystem fs;
  auto file = fs.Open("/f", OpenMode::kCreate);
  ASSERT_TRUE(file);
  fs.FailCall(FsCall::kSync, 1, EIO);
  const FsStatus synced = file->Sync();
  EXPECT_EQ(synced.operation(), FsOperation::kSync);
  EXPECT_EQ(synced.path(), "/f");
  EXPECT_EQ(synced.error(), EIO);
  EXPECT_EQ(synced.Text(), "sync of '/f': Input/output error");
  EXPECT_TRUE(file->Sync());  // the fault fired once

  fs.FailCall(FsCall::kRename, 1, EIO);
  const FsStatus renamed = fs.Rename("/f", "/g", true);
  EXPECT_EQ(renamed.Text(), "rename of '/f' to '/g': Input/output error");
  // A failed rename must also leave the source where it was, which the text alone does not show.
  EXPECT_TRUE(fs.Exists("/f"));
}

TEST(FsStatus, SuccessCarriesNothing) {
  FaultFileSystem fs;
  const FsStatus made = fs.MakeFolder("/d");
  EXPECT_TRUE(made);
  EXPECT_EQ(made.error(), 0);
  EXPECT_EQ(made.path(), "");
  EXPECT_EQ(made.Text(), "");
  // A failure is never built as a success, even from a stale errno of 0.
  EXPECT_EQ(FsStatus(FsOperation::kWrite, 0, "/x").error(), EIO);
}

TEST(FsFailureScope, KeepsTheFirstFailureOfTheInnermostScope) {
  FsFailureScope::Note(FsStatus(FsOperation::kOpen, ENOENT, "/none"));  // no scope: dropped
  FsFailureScope outer;
  {
    FsFailureScope inner;
    // A success must leave the slot open, or the failure on the next line would no longer count as
    // the first.
    FsFailureScope::Note(FsStatus());
    FsFailureScope::Note(FsStatus(FsOperation::kOpen, EACCES, "/first"));
    FsFailureScope::Note(FsStatus(FsOperation::kOpen, EIO, "/second"));
    EXPECT_EQ(inner.first().path(), "/first");
    EXPECT_EQ(inner.first().error(), EACCES);
  }
  // Leaving inner passes nothing outwards, so outer is still empty and can take a first failure of
  // its own.
  EXPECT_TRUE(outer.first().ok());
  FsFailureScope::Note(FsStatus(FsOperation::kOpen, EIO, "/outer"));
  EXPECT_EQ(outer.first().path(), "/outer");
}

}  // namespace
}  // namespace orvi
