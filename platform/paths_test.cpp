/*
 * Checks the folder lookups under controlled environment variables, then the private temporary
 * folder and its files. The user's home is pointed at a temporary folder or at a test file system,
 * so the tests stay out of the real profile. Changing variables and the current folder affects the
 * whole process, so the scoped helpers must outlive the calls they serve.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/test_paths.h"

namespace orvi {
namespace {

using test::ScopedVariable;

TEST(Paths, ProgramFolderFromTheEnvironmentOrTheExecutable) {
  {
    ScopedVariable dir("ORVI_PROGRAM_DIR", "/opt/orvi");
    EXPECT_EQ(GetProgramFolder(), u"/opt/orvi/");
  }
  ScopedVariable dir("ORVI_PROGRAM_DIR", nullptr);
  const CString folder = GetProgramFolder();
  ASSERT_FALSE(folder.IsEmpty());
  EXPECT_TRUE(folder.EndsWith(u"/"));
  // Also shows that the executable's own name was cut off and the slash before it kept.
  EXPECT_TRUE(folder.EndsWith(u"/platform/"));  // this test binary's folder
}

TEST(Paths, UserFoldersPreferUserProfile) {
  {
    ScopedVariable profile("USERPROFILE", "/users/j.smith");
    ScopedVariable home("HOME", "/home/other");
    EXPECT_EQ(GetUserHomeFolder(), u"/users/j.smith/");
    EXPECT_EQ(GetProfileFolder(), u"/users/j.smith/Dorat_OrviReader/");
  }
  {
    // An empty USERPROFILE counts as unset, and the slash already at the end of HOME is not
    // doubled.
    ScopedVariable profile("USERPROFILE", "");
    ScopedVariable home("HOME", "/home/u/");
    EXPECT_EQ(GetProfileFolder(), u"/home/u/Dorat_OrviReader/");
  }
  ScopedVariable profile("USERPROFILE", nullptr);
  ScopedVariable home("HOME", nullptr);
  EXPECT_EQ(GetUserHomeFolder(), u"");
  EXPECT_EQ(GetProfileFolder(), u"");
  // With no home the chain stops before any folder is made; a path relative to the current folder
  // must not come out.
  EXPECT_EQ(GetPrivateTempFolder(), u"");
  EXPECT_EQ(CreateTempFile(), u"");
}

TEST(Paths, ARelativePathIsTakenInTheCurrentFolder) {
  test::TempFolder root;
  const test::ScopedCurrentFolder here(root.path());
  // Asked from the system and not taken from root.path(), since the two texts can differ when a
  // link is on the way.
  const CString folder = CString::FromUtf8(std::filesystem::current_path().string());
  EXPECT_EQ(AbsolutePath(u"data/"), folder + u"/data/");
  // The path is joined as it stands: "./" is not resolved.
  EXPECT_EQ(AbsolutePath(u"./data"), folder + u"/./data");
  EXPECT_EQ(AbsolutePath(u"/srv/data/"), u"/srv/data/");
  EXPECT_EQ(AbsolutePath(u""), u"");
}

TEST(Paths, TempFilesAreUniqueInsideAPrivateFolder) {
  test::TempFolder temp;
  ScopedVariable profile("USERPROFILE", temp.path().c_str());
  const CString a = CreateTempFile(u".dat"), b = CreateTempFile(u".dat");
  ASSERT_FALSE(a.IsEmpty());
  ASSERT_FALSE(b.IsEmpty());
  EXPECT_NE(a, b);
  const CString folder = CString::FromUtf8(temp.path()) + u"/Dorat_OrviReader/tmp/";
  EXPECT_TRUE(a.StartsWith(folder));
  EXPECT_TRUE(a.EndsWith(u".dat"));
  struct stat st;
  ASSERT_EQ(stat(temp.Join("Dorat_OrviReader/tmp").c_str(), &st), 0);
  // The per-user folder above may be open to others; this mode is what keeps the files private.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(a.ToUtf8().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

TEST(Paths, TempFolderRefusesALinkInItsPlace) {
  test::TempFolder temp;
  test::TempFolder elsewhere;
  ASSERT_EQ(mkdir(temp.Join("Dorat_OrviReader").c_str(), 0755), 0);
  // The link leads to a real folder that this test created, so a check that followed links would
  // accept it. Only the last step is a link; the per-user folder is a real one.
  ASSERT_EQ(symlink(elsewhere.path().c_str(), temp.Join("Dorat_OrviReader/tmp").c_str()), 0);
  ScopedVariable profile("USERPROFILE", temp.path().c_str());
  EXPECT_EQ(GetPrivateTempFolder(), u"");
  EXPECT_EQ(CreateTempFile(), u"");
}

TEST(Paths, TempFilesGoThroughTheFileLayer) {
  test::FaultFileSystem fs;
  // Declared after fs, so it is destroyed first and never refers to a file system that is gone.
  ScopedFileSystem scope(fs);
  fs.PutFolder("/home/u");
  ScopedVariable profile("USERPROFILE", "/home/u");
  const CString path = CreateTempFile();
  ASSERT_FALSE(path.IsEmpty());
  EXPECT_EQ(fs.GetFile(path.ToUtf8()), "");
  EXPECT_EQ(fs.Stat("/home/u/Dorat_OrviReader/tmp").mode, 0700u);
  // The folders exist by now, so this failure comes when the file itself is opened, and it must
  // come back as an empty path.
  fs.FailCallsFrom(test::FsCall::kOpen, 1, EACCES);
  EXPECT_EQ(CreateTempFile(), u"");
}

}  // namespace
}  // namespace orvi
