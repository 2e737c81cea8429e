/*
 * Checks that unpacking a package gives the exact bytes or leaves nothing behind. Archives from
 * the source tree go through UnzipPackageFile into a fresh temporary folder, and the result is
 * compared with what the unzip command prints for the same entry. The tests on the fault file
 * system copy one archive into it and make calls fail, to see that neither a stray file nor an
 * open handle remains. The last test holds UnzipPackageToMemory to the results of the file form.
 */
#include "common/unzip_package.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::FaultFileSystem;
using orvi::test::FsCall;
using orvi::test::ReadAll;

std::string Fixture(const std::string& name) { return orvi::test::SourceDir() + "/common/testdata/zip/" + name; }

// The disk, whatever file system a test installed.
orvi::FileSystem& Disk() { return orvi::GetPosixFileSystem(); }

// What the zip tools' own unzip makes of the entry.
std::string UnzipPipe(const std::string& archive, const std::string& entry) {
  // The quotes keep a source path with blanks in one argument; -p prints the entry's bytes alone.
  const std::string command = "unzip -p '" + archive + "' '" + entry + "'";
  FILE* pipe = popen(command.c_str(), "r");
  // Null means that popen itself failed. A missing unzip program still gives a pipe and shows as
  // the shell's nonzero exit status below.
  if (!pipe) return "<no unzip>";
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // On a nonzero status the partial output is dropped for a marker, so it cannot pass for the
  // expected bytes.
  return pclose(pipe) == 0 ? out : "<unzip failed>";
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<orvi::DirEntry> entries;
  // The marker makes a folder that cannot be listed differ from both an empty one and one holding
  // just the target.
  if (!orvi::GetPosixFileSystem().List(folder, &entries)) return {"<unlistable>"};
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

TEST(UnzipPackageFile, FirstEntryIsByteExactAgainstUnzip) {
  struct Case {
    const char* archive;
    const char* entry;
  };
  // The empty entry never reaches the sink in UnzipPackageFile, so its target exists only because
  // the writer is also begun after the read.
  for (const Case& c :
       {Case{"stored.zip", "binary.dat"}, Case{"deflated.zip", "book.xml"}, Case{"empty.zip", "empty.dat"}}) {
    SCOPED_TRACE(c.archive);
    orvi::test::TempFolder temp;
    const std::string target = temp.Join("item.dat");
    ASSERT_TRUE(UnzipPackageFile(CString::FromUtf8(Fixture(c.archive)), CString::FromUtf8(target)));
    const std::string expected = UnzipPipe(Fixture(c.archive), c.entry);
    EXPECT_EQ(ReadAll(Disk(), target), expected);
    // An exact list, so a temporary file left beside the target would fail here.
    EXPECT_EQ(FolderNames(temp.path()), std::vector<std::string>{"item.dat"});
  }
  // Pins the fixtures themselves; the limits test below relies on the 21982 bytes.
  EXPECT_EQ(UnzipPipe(Fixture("stored.zip"), "binary.dat").size(), 3000u);
  EXPECT_EQ(UnzipPipe(Fixture("deflated.zip"), "book.xml").size(), 21982u);
}

TEST(UnzipPackageFile, DamagedOrUnsupportedArchivesLeaveNoTarget) {
  const char* archives[] = {
      "bzip2.zip",                // method 12
      "stored_badcrc.zip",        // a flipped data byte
      "deflated_badcrc.zip",      // headers agree on a wrong CRC
      "deflated_short_size.zip",  // more data than the recorded size
      "truncated.zip",            // no central directory
      "truncated_data.zip",       // compressed data cut short
      "encrypted_flag.zip",
      "zeros.zip",  // 3 MiB from 3 KiB: past the ratio limit
      "missing.zip",
  };
  // The refusals come at different stages: zeros.zip is turned down before its data is read, while
  // a wrong CRC shows only after all bytes have gone to the writer. The folder must be empty
  // either way.
  for (const char* archive : archives) {
    SCOPED_TRACE(archive);
    orvi::test::TempFolder temp;
    EXPECT_FALSE(UnzipPackageFile(CString::FromUtf8(Fixture(archive)), CString::FromUtf8(temp.Join("item.dat"))));
    EXPECT_TRUE(FolderNames(temp.path()).empty());
  }
}

TEST(UnzipPackageFile, FailureKeepsAnExistingTarget) {
  orvi::test::TempFolder temp;
  const std::string target = temp.Join("item.dat");
  {
    auto file = orvi::GetPosixFileSystem().Open(target, orvi::OpenMode::kTruncate);
    ASSERT_TRUE(file && file->WriteAt(0, "before", 6) == 6);
  }
  // The CRC is compared after the last byte, when the new content is already written; the old
  // target survives because Commit is never reached.
  EXPECT_FALSE(UnzipPackageFile(CString::FromUtf8(Fixture("stored_badcrc.zip")), CString::FromUtf8(target)));
  EXPECT_EQ(ReadAll(Disk(), target), "before");
  EXPECT_EQ(FolderNames(temp.path()), std::vector<std::string>{"item.dat"});
}

TEST(UnzipPackageFile, SizeAndRatioLimits) {
  orvi::test::TempFolder temp;
  const CString deflated = CString::FromUtf8(Fixture("deflated.zip"));
  const CString target = CString::FromUtf8(temp.Join("item.dat"));
  UnzipLimits limits;
  // The size limit is inclusive: 21982 > 21981 is refused, 21982 > 21982 is not.
  limits.maxSize = 21981;
  EXPECT_FALSE(UnzipPackageFile(deflated, target, limits));
  EXPECT_TRUE(FolderNames(temp.path()).empty());
  limits.maxSize = 21982;
  EXPECT_TRUE(UnzipPackageFile(deflated, target, limits));

  // 28:1, under the default ratio, refused once the ratio applies to its size.
  limits.ratioFreeSize = 1000;
  // The quotient is cut to a whole number and must lie below maxRatio: 28 < 28 fails, 28 < 29
  // passes.
  limits.maxRatio = 28;
  EXPECT_FALSE(UnzipPackageFile(deflated, target, limits));
  limits.maxRatio = 29;
  EXPECT_TRUE(UnzipPackageFile(deflated, target, limits));

  // The 3145728 bytes exceed the default ratioFreeSize of 1048576, so the ratio counts. They also
  // exceed the 64 KiB read buffer, so the target is put together from at least 48 pieces.
  UnzipLimits generous;
  generous.maxRatio = 2000;
  EXPECT_TRUE(UnzipPackageFile(CString::FromUtf8(Fixture("zeros.zip")), target, generous));
  EXPECT_EQ(ReadAll(Disk(), temp.Join("item.dat")), std::string(3 << 20, '\0'));
}

class UnzipThroughTheFileLayer : public orvi::test::WithFaultFileSystem {
 protected:
  void SetUp() override {
    // Disk() names the real file system, since the fixture archive is not in m_fs until this line
    // puts it there.
    m_fs.PutFile("/in/package.zip", ReadAll(Disk(), Fixture("deflated.zip")));
    m_fs.PutFolder("/out");
  }
};

TEST_F(UnzipThroughTheFileLayer, ReadsAndWritesThroughTheSeam) {
  ASSERT_TRUE(UnzipPackageFile(u"/in/package.zip", u"/out/item.dat"));
  EXPECT_EQ(m_fs.GetFile("/out/item.dat"), UnzipPipe(Fixture("deflated.zip"), "book.xml"));
  EXPECT_EQ(m_fs.OpenHandleCount(), 0);
}

TEST_F(UnzipThroughTheFileLayer, ReadAndWriteFailuresLeaveNoTarget) {
  // Open 1 is the archive's and open 2 the target's, because UnzipPackageFile opens the archive
  // before it begins the writer. The full disk leaves 10000 bytes for a payload of 21982, so it
  // runs out partway.
  const orvi::test::NamedFault faults[] = {
      {"archive open", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kOpen, 1, EACCES); }},
      {"archive read", [](FaultFileSystem& fs) { fs.FailCallsFrom(FsCall::kRead, 4); }},
      {"target create", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kOpen, 2, ENOSPC); }},
      {"target write", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kWrite, 1); }},
      {"target rename", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kRename, 1); }},
      {"full disk", [](FaultFileSystem& fs) { fs.SetCapacity(fs.UsedBytes() + 10000); }},
  };
  for (const orvi::test::NamedFault& f : faults) {
    SCOPED_TRACE(f.name);
    f.arm(m_fs);
    EXPECT_FALSE(UnzipPackageFile(u"/in/package.zip", u"/out/item.dat"));
    // Healed before the checks and the next round, so that one fault does not carry over into
    // another.
    m_fs.Heal();
    EXPECT_EQ(m_fs.ListTree(), (std::vector<std::string>{"/in/", "/in/package.zip", "/out/"}));
    EXPECT_EQ(m_fs.OpenHandleCount(), 0);
  }
}

TEST_F(UnzipThroughTheFileLayer, NotAnArchive) {
  m_fs.PutFile("/in/text.zip", "this is not a zip archive at all");
  m_fs.PutFile("/in/nothing.zip", "");
  EXPECT_FALSE(UnzipPackageFile(u"/in/text.zip", u"/out/item.dat"));
  EXPECT_FALSE(UnzipPackageFile(u"/in/nothing.zip", u"/out/item.dat"));
  // Here the archive is good, but no folder /missing was put, so the failure comes from the
  // target's side.
  EXPECT_FALSE(UnzipPackageFile(u"/in/package.zip", u"/missing/item.dat"));
  EXPECT_FALSE(m_fs.Exists("/out/item.dat"));
}

}  // namespace

TEST(UnzipPackageToMemory, AgreesWithTheFileForm) {
  for (const char* archive : {"stored.zip", "deflated.zip", "empty.zip"}) {
    SCOPED_TRACE(archive);
    const std::string zip = ReadAll(Disk(), Fixture(archive));
    orvi::test::TempFolder temp;
    ASSERT_TRUE(UnzipPackageFile(CString::FromUtf8(Fixture(archive)), CString::FromUtf8(temp.Join("item.dat"))));
    // Filled beforehand to show that old content is replaced, not appended to; for empty.zip the
    // payload must end up empty.
    std::vector<uint8_t> payload = {1, 2, 3};
    ASSERT_TRUE(UnzipPackageToMemory(zip.data(), zip.size(), &payload));
    EXPECT_EQ(std::string(payload.begin(), payload.end()), ReadAll(Disk(), temp.Join("item.dat")));
  }
  for (const char* archive : {"bzip2.zip", "stored_badcrc.zip", "deflated_badcrc.zip", "deflated_short_size.zip",
                              "truncated.zip", "truncated_data.zip", "encrypted_flag.zip", "zeros.zip"}) {
    SCOPED_TRACE(archive);
    const std::string zip = ReadAll(Disk(), Fixture(archive));
    // With a wrong CRC the bytes are already in the payload when the error is found, so this also
    // covers the clearing after a failed read.
    std::vector<uint8_t> payload = {1};
    EXPECT_FALSE(UnzipPackageToMemory(zip.data(), zip.size(), &payload));
    EXPECT_TRUE(payload.empty());
  }
  std::vector<uint8_t> payload;
  EXPECT_FALSE(UnzipPackageToMemory("PK", 2, &payload));
  UnzipLimits limits;
  limits.maxSize = 100;
  const std::string deflated = ReadAll(Disk(), Fixture("deflated.zip"));
  EXPECT_FALSE(UnzipPackageToMemory(deflated.data(), deflated.size(), &payload, limits));
}
