/*
 * Checks CStdioFileStream on the fault file system m_fs, which counts calls, makes chosen ones
 * fail, limits the capacity and simulates a crash. The tests cover how flags choose the mode, how
 * the position moves, when a flush syncs, and how a failure stays visible up to the close. Content
 * is read back from m_fs directly, so the stream's own answers are not the only evidence.
 */
#include "storage/containers/stdio_file_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fault_file_system_fixture.h"

namespace {

using orvi::test::FsCall;
using orvi::test::WithFaultFileSystem;

class StdioFileStreamTest : public WithFaultFileSystem {};

// One row of the flags table: the state before the open, whether the open succeeds, and what the
// stream then allows. For a refused open, the content shows that the file was not touched.
struct FlagsCase {
  const char* name;
  int flags;
  bool fileExists;  // "/f" holds "old" before the open
  bool opens;
  const char* contentAfterOpen;  // nullptr: no file
  bool canRead;
  bool canWrite;
};

TEST_F(StdioFileStreamTest, FlagsSelectTheMode) {
  const FlagsCase cases[] = {
      {"create alone", OPEN_CREATE, false, false, nullptr, false, false},
      {"create alone, existing", OPEN_CREATE, true, false, "old", false, false},
      {"create with read only", OPEN_CREATE | OPEN_READ, true, false, "old", false, false},
      {"create read-write", OPEN_CREATE | OPEN_READWRITE, false, true, "", true, true},
      {"create read-write, existing", OPEN_CREATE | OPEN_READWRITE, true, true, "", true, true},
      {"paged-file create", OPEN_COMMIT | OPEN_READWRITE | OPEN_CREATE, true, true, "", true, true},
      {"create write only", OPEN_CREATE | OPEN_WRITE, true, true, "", false, true},
      {"read-write committed, missing", OPEN_COMMIT | OPEN_READWRITE, false, false, nullptr, false, false},
      {"read-write", OPEN_READWRITE, true, true, "old", true, true},
      {"read and write", OPEN_READ | OPEN_WRITE, true, true, "old", true, true},
      {"write only", OPEN_WRITE, true, true, "", false, true},
      {"read only", OPEN_READ, true, true, "old", true, false},
      {"read only, missing", OPEN_READ, false, false, nullptr, false, false},
      {"no mode", OPEN_COMMIT, true, false, "old", false, false},
  };
  for (const FlagsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the row before left behind. The result is ignored because the file may not
    // exist.
    m_fs.Delete("/f");
    if (c.fileExists) m_fs.PutFile("/f", "old");
    CStdioFileStream stream;
    ASSERT_EQ(stream.Open(u"/f", c.flags), c.opens ? 1 : 0);
    EXPECT_EQ(stream.IsOpen() != 0, c.opens);
    std::optional<std::string> content = m_fs.GetFile("/f");
    if (c.contentAfterOpen) {
      ASSERT_TRUE(content.has_value());
      EXPECT_EQ(*content, c.contentAfterOpen);
    } else {
      EXPECT_FALSE(content.has_value());
    }
    // A refused row ends here, after the check that the open neither created nor emptied the file.
    if (!c.opens) continue;
    char buffer[3] = {};
    // A full read is expected only when reading is allowed and there is content. For an emptied
    // file the first character of "" is the terminating zero, so the right side is false.
    EXPECT_EQ(stream.ReadAt(0, buffer, 3) == 3, c.canRead && *c.contentAfterOpen);
    EXPECT_EQ(stream.WriteAt(0, "new", 3), c.canWrite ? 3 : 0);
    EXPECT_EQ(stream.Close(), 1);
    // "new" is as long as "old", so the write replaces the content completely and no old tail is
    // left to compare.
    EXPECT_EQ(*m_fs.GetFile("/f"), c.canWrite ? "new" : c.contentAfterOpen);
  }
}

TEST_F(StdioFileStreamTest, WritesAdvanceThePositionAndSeekResolvesOrigins) {
  m_fs.PutFile("/f", std::string(100, 'x'));
  CStdioFileStream stream;
  ASSERT_EQ(stream.Open(u"/f", OPEN_READWRITE), 1);
  EXPECT_EQ(stream.WriteAt(0, "0123456789", 10), 10);
  // Write without an offset continues at 10, where WriteAt left the position.
  EXPECT_EQ(stream.Write("abcdefghij", 10), 10);
  EXPECT_EQ(stream.Tell(), 20);
  // Takes 21 characters, one more than were written, to show that the byte after them is still the
  // old 'x'.
  EXPECT_EQ(m_fs.GetFile("/f")->substr(0, 21), "0123456789abcdefghijx");

  ASSERT_EQ(stream.Seek(100, SEEK_FROM_START), 1);
  EXPECT_EQ(stream.Seek(-10, SEEK_FROM_CURRENT), 1);
  EXPECT_EQ(stream.Tell(), 90);
  EXPECT_EQ(stream.Seek(-1, SEEK_FROM_END), 1);
  EXPECT_EQ(stream.Tell(), 99);
  // Refused seeks leave the position alone.
  EXPECT_EQ(stream.Seek(-100, SEEK_FROM_CURRENT), 0);
  // 100 + INT64_MAX does not fit in 64 bits, so the sum is refused and does not wrap to a negative
  // position.
  EXPECT_EQ(stream.Seek(INT64_MAX, SEEK_FROM_END), 0);
  EXPECT_EQ(stream.Seek(0, 3), 0);
  EXPECT_EQ(stream.Tell(), 99);

  // n == 0 and n < 0 touch nothing.
  char byte = 0;
  EXPECT_EQ(stream.ReadAt(5, &byte, 0), 0);
  EXPECT_EQ(stream.WriteAt(5, "z", 0), 0);
  EXPECT_EQ(stream.ReadAt(5, &byte, -1), 0);
  EXPECT_EQ(stream.WriteAt(5, "z", -1), 0);
  // Still 99 and not 5: with n of 0 or less, ReadAt and WriteAt do not even move the position.
  EXPECT_EQ(stream.Tell(), 99);
  EXPECT_EQ(stream.ReadAt(95, &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
  char tail[10];
  // Only bytes 95 to 99 are left, so the read is short and the position stops at the end, 100.
  EXPECT_EQ(stream.ReadAt(95, tail, 10), 5);
  EXPECT_EQ(stream.Tell(), 100);
  EXPECT_EQ(stream.Read(tail, 10), 0);
}

TEST_F(StdioFileStreamTest, SetSizeGrowsWithZerosAndNeverShrinks) {
  CStdioFileStream stream;
  ASSERT_EQ(stream.Open(u"/f", OPEN_CREATE | OPEN_READWRITE), 1);
  EXPECT_EQ(stream.SetSize(5000), 1);
  EXPECT_EQ(stream.Tell(), 5000);
  // Asking for less than the file holds counts as success, since the file already has at least
  // that size.
  EXPECT_EQ(stream.SetSize(10), 1);
  EXPECT_EQ(stream.GetSize(), 5000);
  EXPECT_EQ(*m_fs.GetFile("/f"), std::string(5000, '\0'));
  EXPECT_EQ(stream.SetSize(-1), 0);
}

TEST_F(StdioFileStreamTest, ClosedStreamFailsEverything) {
  CStdioFileStream stream;
  char byte = 0;
  EXPECT_EQ(stream.Close(), 0);
  EXPECT_EQ(stream.Read(&byte, 1), 0);
  EXPECT_EQ(stream.Write(&byte, 1), 0);
  EXPECT_EQ(stream.Flush(), 0);
  EXPECT_EQ(stream.Seek(0, SEEK_FROM_START), 0);
  EXPECT_EQ(stream.SetSize(1), 0);
  EXPECT_EQ(stream.GetSize(), 0);
  EXPECT_EQ(stream.Tell(), 0);
}

TEST_F(StdioFileStreamTest, CommitModeSyncsOnFlushOnlyAfterWrites) {
  CStdioFileStream stream;
  ASSERT_EQ(stream.Open(u"/f", OPEN_COMMIT | OPEN_CREATE | OPEN_READWRITE), 1);
  // Counted after the open, so that the checks below see only the syncs made by flushes.
  const int64_t syncs = m_fs.CallCount(FsCall::kSync);
  EXPECT_EQ(stream.Flush(), 1);  // the new file itself
  // An open that makes or empties the file counts as a write, so the first flush syncs although no
  // byte was written.
  EXPECT_EQ(m_fs.CallCount(FsCall::kSync), syncs + 1);
  EXPECT_EQ(stream.Flush(), 1);
  // Nothing changed since the last flush, so there is nothing to sync.
  EXPECT_EQ(m_fs.CallCount(FsCall::kSync), syncs + 1);
  EXPECT_EQ(stream.WriteAt(0, "data", 4), 4);
  EXPECT_EQ(stream.Flush(), 1);
  EXPECT_EQ(m_fs.CallCount(FsCall::kSync), syncs + 2);
  m_fs.Crash();
  EXPECT_EQ(m_fs.GetFile("/f"), "data");
}

TEST_F(StdioFileStreamTest, WithoutCommitFlushDoesNotSync) {
  m_fs.PutFile("/f", "");
  CStdioFileStream stream;
  ASSERT_EQ(stream.Open(u"/f", OPEN_READWRITE), 1);
  EXPECT_EQ(stream.WriteAt(0, "data", 4), 4);
  EXPECT_EQ(stream.Flush(), 1);
  EXPECT_EQ(stream.Close(), 1);
  // Covers the flush inside Close as well, which follows the same rule.
  EXPECT_EQ(m_fs.CallCount(FsCall::kSync), 0);
}

// A failed write, growth or sync is reported by the call itself and then by every flush and
// the close: lost data is never reported as written.
TEST_F(StdioFileStreamTest, FullDiskGivesAShortWriteAndFailingFlushAndClose) {
  m_fs.PutFile("/f", "");
  // The first piece of 65536 bytes fits. The second would need 131072 bytes in all, more than the
  // capacity, so the write ends there, and whatever part of that piece lands is not counted.
  m_fs.SetCapacity(100000);
  m_fs.SetPartialWrites(true);
  CStdioFileStream stream;
  ASSERT_EQ(stream.Open(u"/f", OPEN_COMMIT | OPEN_READWRITE), 1);
  std::vector<char> data(200000, 'a');
  const int wrote = stream.WriteAt(0, data.data(), static_cast<int>(data.size()));
  EXPECT_EQ(wrote, 65536);
  // The position agrees with the count returned, so a caller can tell from either where the
  // reported data ends.
  EXPECT_EQ(stream.Tell(), 65536);
  EXPECT_EQ(stream.Flush(), 0);
  EXPECT_EQ(stream.Flush(), 0);
  EXPECT_EQ(stream.Close(), 0);
}

TEST_F(StdioFileStreamTest, InjectedFailuresAreReported) {
  struct Case {
    const char* name;
    FsCall call;
    // Performs the operation that meets the injected failure and returns 0 when the stream reports
    // it. A plain function pointer is enough, as the lambdas capture nothing.
    int (*act)(CStdioFileStream&);
  };
  const Case cases[] = {
      {"write", FsCall::kWrite, [](CStdioFileStream& s) { return s.WriteAt(10, "abc", 3) == 3 ? 1 : 0; }},
      {"resize", FsCall::kResize, [](CStdioFileStream& s) { return s.SetSize(1 << 20); }},
      {"sync", FsCall::kSync, [](CStdioFileStream& s) { return s.WriteAt(10, "abc", 3) == 3 && s.Flush() ? 1 : 0; }},
      // The folder of a file the open made is synced at its first commit flush.
      {"folder sync", FsCall::kSyncFolder, [](CStdioFileStream& s) { return s.Flush(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_fs.Heal();
    m_fs.PutFile("/f", "0123456789");
    CStdioFileStream stream;
    // The folder is synced only for a file that the open itself created. "/f" already exists
    // through PutFile, so the folder case opens the new file "/g".
    ASSERT_EQ(c.call == FsCall::kSyncFolder ? stream.Open(u"/g", OPEN_COMMIT | OPEN_CREATE | OPEN_READWRITE)
                                            : stream.Open(u"/f", OPEN_COMMIT | OPEN_READWRITE),
              1);
    // Set after the open, so that the first matching call is the one made by act and not one the
    // open might make.
    m_fs.FailCall(c.call, 1);
    EXPECT_EQ(c.act(stream), 0);
    // A sync that failed may have lost the pages it was given: a second one would succeed over
    // them, so none is tried.
    EXPECT_EQ(stream.Flush(), 0);
    EXPECT_EQ(stream.Close(), 0);
    // The first failure is still available after Close, which resets the failed mark but not the
    // status.
    EXPECT_FALSE(stream.status().ok());
  }
}

TEST_F(StdioFileStreamTest, ReadOnlyStreamWritesNothing) {
  m_fs.PutFile("/f", "abc");
  CStdioFileStream stream;
  ASSERT_EQ(stream.Open(u"/f", OPEN_READ), 1);
  EXPECT_EQ(stream.WriteAt(0, "x", 1), 0);
  // Reaching 100 bytes would mean growing a file of 3, which needs write permission.
  EXPECT_EQ(stream.SetSize(100), 0);
  EXPECT_EQ(stream.Flush(), 1);
  EXPECT_EQ(stream.Close(), 1);
  EXPECT_EQ(*m_fs.GetFile("/f"), "abc");
  // Counts are not negative, so a sum of 0 means that no write, resize or sync reached the file
  // layer, the close included.
  EXPECT_EQ(m_fs.CallCount(FsCall::kWrite) + m_fs.CallCount(FsCall::kResize) + m_fs.CallCount(FsCall::kSync), 0);
}

}  // namespace
