/*
 * Exercises ZipArchive on small fixture archives: walking and reading entries, refusing
 * unsupported ones, reporting a bad checksum and releasing the file handle. Archives come from the
 * real file system, except where a test file system is needed to count open handles.
 */
#include "platform/zip_archive.h"

#include <gtest/gtest.h>

#include "tests/support/fault_file_system.h"
#include "tests/support/test_paths.h"

namespace orvi {
namespace {

std::string Fixture(const std::string& name) { return test::SourceDir() + "/common/testdata/zip/" + name; }

TEST(ZipArchive, WalksEntriesAndReadsTheirRecords) {
  ZipArchive zip;
  ASSERT_TRUE(zip.Open(GetPosixFileSystem(), Fixture("deflated.zip")));
  ZipEntryInfo info;
  ASSERT_TRUE(zip.GetEntryInfo(&info));
  EXPECT_EQ(info.name, "book.xml");
  EXPECT_EQ(info.method, 8);
  EXPECT_EQ(info.uncompressedSize, 21982);
  EXPECT_EQ(info.crc, 0x23453f7eu);
  EXPECT_FALSE(info.IsEncrypted());
  ASSERT_TRUE(zip.GoToNextEntry());
  ASSERT_TRUE(zip.GetEntryInfo(&info));
  EXPECT_EQ(info.name, "second.txt");
  EXPECT_EQ(info.method, 0);
  ASSERT_TRUE(zip.OpenEntry());
  char buffer[64];
  const int n = zip.ReadEntry(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "the second entry is never unpacked\n");
  // The first read took the whole entry, so the second reports its end with 0 and not with an
  // error.
  EXPECT_EQ(zip.ReadEntry(buffer, sizeof buffer), 0);
  EXPECT_TRUE(zip.CloseEntry());
  EXPECT_FALSE(zip.GoToNextEntry());
  ASSERT_TRUE(zip.GoToFirstEntry());
  ASSERT_TRUE(zip.GetEntryInfo(&info));
  EXPECT_EQ(info.name, "book.xml");
}

TEST(ZipArchive, RefusesOtherMethodsAndEncryptedEntries) {
  for (const char* name : {"bzip2.zip", "encrypted_flag.zip"}) {
    SCOPED_TRACE(name);
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(GetPosixFileSystem(), Fixture(name)));
    EXPECT_FALSE(zip.OpenEntry());
    // No entry is open, so the call returns before the null buffer is touched.
    EXPECT_EQ(zip.ReadEntry(nullptr, 0), -1);
  }
}

TEST(ZipArchive, CrcMismatchShowsAtClose) {
  ZipArchive zip;
  ASSERT_TRUE(zip.Open(GetPosixFileSystem(), Fixture("stored_badcrc.zip")));
  ASSERT_TRUE(zip.OpenEntry());
  char buffer[4096];
  // The checksum is judged only once all bytes have been read, so the loop must run to the end
  // before the entry is closed.
  while (zip.ReadEntry(buffer, sizeof buffer) > 0) {
  }
  EXPECT_FALSE(zip.CloseEntry());
}

TEST(ZipArchive, ClosesItsHandle) {
  test::FaultFileSystem fs;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(GetPosixFileSystem(), Fixture("stored.zip"), &bytes));
  fs.PutFile("/a.zip", std::string(bytes.begin(), bytes.end()));
  {
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(fs, "/a.zip"));
    EXPECT_EQ(fs.OpenHandleCount(), 1);
    // The entry is left open on purpose: the destructor has to close both it and the archive.
    ASSERT_TRUE(zip.OpenEntry());
  }
  EXPECT_EQ(fs.OpenHandleCount(), 0);
  ZipArchive zip;
  EXPECT_FALSE(zip.Open(fs, "/missing.zip"));
  // A failed Open leaves an object that can still be called and that reports failure.
  EXPECT_FALSE(zip.GoToFirstEntry());
  EXPECT_EQ(fs.OpenHandleCount(), 0);
}

}  // namespace
}  // namespace orvi
