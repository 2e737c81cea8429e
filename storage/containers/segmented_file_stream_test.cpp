/*
 * Checks CSegmentedFileStream, which spreads one stream over a base file and numbered volumes, in
 * two settings. The border tests run on the real file system, because the first border lies at
 * 2^32 bytes and sparse files make that size cheap. The other tests run on the fault file system
 * m_fs, where calls can be made to fail and a crash can be simulated. Each test opens its own
 * stream, acts on it, then compares what the stream reports with the files themselves.
 */
#include "storage/containers/segmented_file_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::FsCall;
using orvi::test::TempFolder;
using orvi::test::WithFaultFileSystem;

constexpr int64_t kVolume = SEGMENT_VOLUME_SIZE;

CString Text(const std::string& path) { return CString::FromUtf8(path); }

// Gives -1 for a path that stat cannot reach, so that a missing volume is told apart from an empty
// one, whose size is 0.
int64_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The real file system, with the opens of one path refused.
class RefusingFileSystem final : public orvi::FileSystem {
 public:
  explicit RefusingFileSystem(std::string refused) : m_refused(std::move(refused)) {}
  std::unique_ptr<orvi::File> Open(const std::string& path, orvi::OpenMode mode, orvi::FsError* error,
                                   orvi::OpenLinks links) override {
    // The path is compared as plain text, so the refused path must be spelled exactly as the
    // stream builds it: base path plus ".s01".
    if (path == m_refused) {
      // EACCES reports a file that may not be opened, as opposed to ENOENT for one that is
      // missing.
      if (error) *error = EACCES;
      return nullptr;
    }
    return m_real.Open(path, mode, error, links);
  }
  orvi::FsStatus Rename(const std::string& from, const std::string& to, bool replace) override {
    return m_real.Rename(from, to, replace);
  }
  orvi::FsStatus Delete(const std::string& path) override { return m_real.Delete(path); }
  orvi::FsStatus DeleteFolder(const std::string& path) override { return m_real.DeleteFolder(path); }
  orvi::FsStatus MakeFolder(const std::string& path) override { return m_real.MakeFolder(path); }
  orvi::FsStatus MakePrivateFolder(const std::string& path) override { return m_real.MakePrivateFolder(path); }
  orvi::FsStatus List(const std::string& folder, std::vector<orvi::DirEntry>* entries) override {
    return m_real.List(folder, entries);
  }
  orvi::FileStatus Stat(const std::string& path) override { return m_real.Stat(path); }
  orvi::FsStatus SyncFolder(const std::string& folder) override { return m_real.SyncFolder(folder); }

 private:
  // Bound to the POSIX file system itself and not to orvi::GetFileSystem(), so that forwarding
  // does not depend on which file system is current.
  orvi::FileSystem& m_real = orvi::GetPosixFileSystem();
  std::string m_refused;
};

// The volume border on the real file system, with sparse files: no data blocks are used.
class SegmentedBorderTest : public ::testing::Test {
 protected:
  // Must stay declared before m_base, whose initializer calls Join on it; members are initialized
  // in the order of their declaration.
  TempFolder m_folder;
  std::string m_base = m_folder.Join("x.dat");
};

TEST_F(SegmentedBorderTest, SetSizePastTheBorderFillsTheBaseFileAndStartsAVolume) {
  CSegmentedFileStream stream;
  ASSERT_EQ(stream.Open(Text(m_base), OPEN_CREATE | OPEN_READWRITE), 1);
  // The size splits into one full volume of 2^32 bytes and a rest of 100 bytes, hence two volumes,
  // with the 100 bytes in ".s01".
  ASSERT_EQ(stream.SetSize(kVolume + 100), 1);
  EXPECT_EQ(stream.VolumeCount(), 2);
  EXPECT_EQ(stream.GetSize(), kVolume + 100);
  EXPECT_EQ(FileSize(m_base), kVolume);
  EXPECT_EQ(FileSize(m_base + ".s01"), 100);
  // A smaller size changes nothing.
  EXPECT_EQ(stream.SetSize(0), 1);
  EXPECT_EQ(stream.SetSize(kVolume), 1);
  EXPECT_EQ(stream.GetSize(), kVolume + 100);
  EXPECT_EQ(stream.Close(), 1);

  // A reopen finds the volume.
  ASSERT_EQ(stream.Open(Text(m_base), OPEN_READ), 1);
  EXPECT_EQ(stream.GetSize(), kVolume + 100);
}

TEST_F(SegmentedBorderTest, AWriteAcrossTheBorderSplitsBetweenTheVolumes) {
  CSegmentedFileStream stream;
  ASSERT_EQ(stream.Open(Text(m_base), OPEN_CREATE | OPEN_READWRITE), 1);
  ASSERT_EQ(stream.SetSize(kVolume), 1);
  // A size of exactly 2^32 fits the base file, so no empty second volume is made ahead of need.
  EXPECT_EQ(stream.VolumeCount(), 1);
  // Eight bytes remain before the border, so "01234567" ends the base file and "89abcdef" starts
  // ".s01", which this write has to create.
  EXPECT_EQ(stream.WriteAt(kVolume - 8, "0123456789abcdef", 16), 16);
  EXPECT_EQ(stream.Tell(), kVolume + 8);
  EXPECT_EQ(stream.VolumeCount(), 2);
  EXPECT_EQ(FileSize(m_base), kVolume);
  EXPECT_EQ(FileSize(m_base + ".s01"), 8);

  // One byte more than is read, left zero, so that EXPECT_STREQ finds an end to the text.
  char back[17] = {};
  EXPECT_EQ(stream.ReadAt(kVolume - 8, back, 16), 16);
  EXPECT_STREQ(back, "0123456789abcdef");
  EXPECT_EQ(stream.Tell(), kVolume + 8);
  // The parts lie in the two files.
  CStdioFileStream base;
  // The segmented stream is still open and was not flushed, so the bytes must have reached the
  // files with the write itself to be seen through a second stream.
  ASSERT_EQ(base.Open(Text(m_base), OPEN_READ), 1);
  char part[9] = {};
  EXPECT_EQ(base.ReadAt(kVolume - 8, part, 8), 8);
  EXPECT_STREQ(part, "01234567");
  CStdioFileStream volume;
  ASSERT_EQ(volume.Open(Text(m_base + ".s01"), OPEN_READ), 1);
  EXPECT_EQ(volume.ReadAt(0, part, 8), 8);
  EXPECT_STREQ(part, "89abcdef");
  // A read past the end stops at the end.
  EXPECT_EQ(stream.ReadAt(kVolume + 4, back, 16), 4);
}

TEST_F(SegmentedBorderTest, AWriteAtTheEndOfAFullVolumeGrowsTheStream) {
  CSegmentedFileStream stream;
  ASSERT_EQ(stream.Open(Text(m_base), OPEN_CREATE | OPEN_READWRITE), 1);
  ASSERT_EQ(stream.SetSize(kVolume), 1);
  // Position 2^32 is the end of the only volume and would be offset 0 of volume 1, which does not
  // exist yet. Seeking there is allowed, and the write then creates the volume.
  EXPECT_EQ(stream.WriteAt(kVolume, "tail", 4), 4);
  EXPECT_EQ(stream.GetSize(), kVolume + 4);
  char back[4] = {};
  EXPECT_EQ(stream.ReadAt(kVolume, back, 4), 4);
  EXPECT_EQ(std::string(back, 4), "tail");
}

TEST_F(SegmentedBorderTest, ASeekOutsideTheVolumesFailsAndTheWriteThatFollowsWritesNothing) {
  CSegmentedFileStream stream;
  ASSERT_EQ(stream.Open(Text(m_base), OPEN_CREATE | OPEN_READWRITE), 1);
  ASSERT_EQ(stream.SetSize(kVolume + 100), 1);
  ASSERT_EQ(stream.Seek(kVolume + 50, SEEK_FROM_START), 1);
  // Position 3 * 2^32 belongs to volume 3, while only volumes 0 and 1 are open.
  EXPECT_EQ(stream.Seek(3 * kVolume, SEEK_FROM_START), 0);
  EXPECT_EQ(stream.Seek(-1, SEEK_FROM_START), 0);
  EXPECT_EQ(stream.Tell(), kVolume + 50);
  // The failed seek must end the call; a write that went on regardless would land at the old
  // position, 2^32 + 50.
  EXPECT_EQ(stream.WriteAt(3 * kVolume, "x", 1), 0);
  char byte = 1;
  EXPECT_EQ(stream.ReadAt(3 * kVolume, &byte, 1), 0);
  EXPECT_EQ(stream.GetSize(), kVolume + 100);
  EXPECT_EQ(FileSize(m_base + ".s01"), 100);
  EXPECT_EQ(FileSize(m_base + ".s02"), -1);
}

TEST_F(SegmentedBorderTest, AVolumeThatCannotBeCreatedFailsTheGrowthAndEndsTheWriteAtTheBorder) {
  CSegmentedFileStream stream;
  // The base file is opened before the refusing file system is installed, so only the later
  // creation of ".s01" meets the refusal.
  ASSERT_EQ(stream.Open(Text(m_base), OPEN_CREATE | OPEN_READWRITE), 1);
  RefusingFileSystem refusing(m_base + ".s01");
  // The stream outlives both this scope and the refusing file system. That works because Open
  // hands out the file objects of m_real, which do not refer back to the wrapper.
  orvi::ScopedFileSystem scope(refusing);
  EXPECT_EQ(stream.SetSize(kVolume + 1), 0);
  EXPECT_EQ(stream.VolumeCount(), 1);
  // Only "ab" fits before the border. The base file is still grown to its full 2^32 bytes, which
  // is the size checked next.
  EXPECT_EQ(stream.WriteAt(kVolume - 2, "abcd", 4), 2);
  EXPECT_EQ(stream.GetSize(), kVolume);
  // Flush answers for the open volumes, and the base file took its two bytes without error, so the
  // volume that was not made does not turn the result into 0.
  EXPECT_EQ(stream.Flush(), 1);
}

class SegmentedFileStreamTest : public WithFaultFileSystem {};

TEST_F(SegmentedFileStreamTest, CreateRemovesExactlyTheBaseFileAndItsVolumes) {
  // Apart from the base file, ".s01" and ".s02", the names are near misses: a longer extension,
  // another suffix, a number without its leading zero and a volume after a gap.
  for (const char* name :
       {"/d/x.dat", "/d/x.dat.s01", "/d/x.dat.s02", "/d/x.data", "/d/x.dat.bak", "/d/x.dat.s1", "/d/x.dat.s04"}) {
    m_fs.PutFile(name, "old");
  }
  CSegmentedFileStream stream;
  ASSERT_EQ(stream.Open(u"/d/x.dat", OPEN_COMMIT | OPEN_CREATE | OPEN_READWRITE), 1);
  EXPECT_EQ(stream.VolumeCount(), 1);
  EXPECT_EQ(stream.GetSize(), 0);
  // ".s03" is missing, so ".s04" belongs to nothing and is left alone.
  const std::vector<std::string> expected = {"/d/",          "/d/x.dat",    "/d/x.dat.bak",
                                             "/d/x.dat.s04", "/d/x.dat.s1", "/d/x.data"};
  EXPECT_EQ(m_fs.ListTree(), expected);
  // The deletions are durable: a crash does not bring the old volumes back.
  m_fs.Crash();
  EXPECT_FALSE(m_fs.Exists("/d/x.dat.s01"));
  EXPECT_FALSE(m_fs.Exists("/d/x.dat.s02"));
}

TEST_F(SegmentedFileStreamTest, RefusedFlagsOrAFolderPathDeleteNothing) {
  m_fs.PutFile("/d/x.dat", "old");
  m_fs.PutFile("/d/x.dat.s01", "old");
  CSegmentedFileStream stream;
  // OPEN_CREATE without a write flag is a refused combination. It has to be detected before the
  // deletion step, or the old data would be gone although nothing was opened.
  EXPECT_EQ(stream.Open(u"/d/x.dat", OPEN_CREATE), 0);
  EXPECT_EQ(stream.Open(u"/d/", OPEN_CREATE | OPEN_READWRITE), 0);
  EXPECT_EQ(stream.Open(u"/d", OPEN_CREATE | OPEN_READWRITE), 0);
  EXPECT_TRUE(m_fs.Exists("/d/x.dat"));
  EXPECT_TRUE(m_fs.Exists("/d/x.dat.s01"));
  EXPECT_FALSE(DeleteSegmentedFile(u"/d/"));
  EXPECT_TRUE(m_fs.Exists("/d/x.dat"));
}

TEST_F(SegmentedFileStreamTest, OpenStopsAtTheFirstMissingVolume) {
  m_fs.PutFile("/x.dat", "base");
  m_fs.PutFile("/x.dat.s01", "one");
  m_fs.PutFile("/x.dat.s03", "three");
  CSegmentedFileStream stream;
  ASSERT_EQ(stream.Open(u"/x.dat", OPEN_READWRITE), 1);
  EXPECT_EQ(stream.VolumeCount(), 2);
  // The base file holds only 4 bytes, but a volume with a successor counts as 2^32 bytes, so the
  // size is 2^32 plus the 3 bytes of "one".
  EXPECT_EQ(stream.GetSize(), kVolume + 3);
  EXPECT_EQ(SegmentVolumePath(u"/x.dat", 7), u"/x.dat.s07");
  // Two digits are the least width, not a limit: volume 100 gets three.
  EXPECT_EQ(SegmentVolumePath(u"/x.dat", 100), u"/x.dat.s100");
}

TEST_F(SegmentedFileStreamTest, AVolumeThatExistsButDoesNotOpenFailsTheOpen) {
  m_fs.PutFile("/x.dat", "base");
  m_fs.PutFile("/x.dat.s01", "one");
  // The first open is the base file and the second is ".s01", so the failure hits a volume that is
  // known to exist.
  m_fs.FailCall(FsCall::kOpen, 2);
  CSegmentedFileStream stream;
  EXPECT_EQ(stream.Open(u"/x.dat", OPEN_READWRITE), 0);
  EXPECT_EQ(stream.IsOpen(), 0);
  // The base file had already been opened when the volume failed, so it must have been closed
  // again.
  EXPECT_EQ(m_fs.OpenHandleCount(), 0);
  EXPECT_EQ(m_fs.GetFile("/x.dat.s01"), "one");
}

TEST_F(SegmentedFileStreamTest, MissingBaseFileDoesNotOpen) {
  CSegmentedFileStream stream;
  EXPECT_EQ(stream.Open(u"/x.dat", OPEN_READWRITE), 0);
  EXPECT_EQ(stream.Open(u"/x.dat", OPEN_READ), 0);
  EXPECT_FALSE(m_fs.Exists("/x.dat"));
  EXPECT_EQ(stream.Close(), 0);
}

TEST_F(SegmentedFileStreamTest, WritesInsideTheBaseFileGoStraightThrough) {
  CSegmentedFileStream stream;
  ASSERT_EQ(stream.Open(u"/x.dat", OPEN_COMMIT | OPEN_CREATE | OPEN_READWRITE), 1);
  EXPECT_EQ(stream.WriteAt(4, "abc", 3), 3);
  EXPECT_EQ(stream.Tell(), 7);
  EXPECT_EQ(stream.Flush(), 1);
  m_fs.Crash();
  // The write at 4 leaves a gap that reads as zeros. The explicit length 7 is needed because the
  // literal starts with zero bytes, which would otherwise end the string at once.
  EXPECT_EQ(m_fs.GetFile("/x.dat"), std::string("\0\0\0\0abc", 7));
}

TEST_F(SegmentedFileStreamTest, WriteAndSyncFailuresAreReported) {
  CSegmentedFileStream stream;
  ASSERT_EQ(stream.Open(u"/x.dat", OPEN_COMMIT | OPEN_CREATE | OPEN_READWRITE), 1);
  m_fs.FailCall(FsCall::kSync, 1);
  // The write itself succeeds in full; the injected failure waits for the sync that Flush makes.
  EXPECT_EQ(stream.WriteAt(0, "abc", 3), 3);
  EXPECT_EQ(stream.Flush(), 0);
  EXPECT_EQ(stream.Flush(), 0);  // a failed sync is not tried again over pages it may have lost
  EXPECT_EQ(stream.Close(), 0);
  // A new open starts without the earlier failure, so the stream object can be used again.
  ASSERT_EQ(stream.Open(u"/x.dat", OPEN_COMMIT | OPEN_READWRITE), 1);
  m_fs.FailCall(FsCall::kWrite, 1);
  EXPECT_EQ(stream.WriteAt(0, "abc", 3), 0);
  EXPECT_EQ(stream.Flush(), 0);
  EXPECT_EQ(stream.Close(), 0);
}

TEST_F(SegmentedFileStreamTest, ReadOnlyStreamCreatesNoVolume) {
  m_fs.PutFile("/x.dat", "base");
  CSegmentedFileStream stream;
  ASSERT_EQ(stream.Open(u"/x.dat", OPEN_READ), 1);
  EXPECT_EQ(stream.SetSize(kVolume + 1), 0);
  EXPECT_EQ(stream.WriteAt(0, "x", 1), 0);
  // Refused writes and growth are not failures of the file: nothing was lost, so the close is
  // clean.
  EXPECT_EQ(stream.Close(), 1);
  EXPECT_EQ(m_fs.ListTree(), std::vector<std::string>{"/x.dat"});
  EXPECT_EQ(m_fs.GetFile("/x.dat"), "base");
}

}  // namespace
