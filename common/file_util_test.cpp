/*
 * Tests the whole-file functions mostly against an in-memory file system that can refuse a chosen
 * call, run out of space or crash, so that failures are checked for what they leave behind as well
 * as for their result. Behaviour that depends on the real system, such as permissions, links and
 * very large files, is tried in a temporary folder. The last test lets several threads append to
 * one log and checks that its lines stay whole.
 */
#include "common/file_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <thread>

#include "platform/file_system.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::FaultFileSystem;
using orvi::test::FsCall;

using FileUtil = orvi::test::WithFaultFileSystem;

// Builds the text byte by byte, because a literal turned into a std::string would end at its first
// zero byte.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST_F(FileUtil, ReadsUnicodeFilesSkippingTheFirstTwoBytesBlindly) {
  struct Case {
    std::string content;
    bool buffer;  // ReadUnicodeFileBuffer gives a buffer
    std::u16string text;
  };
  const Case cases[] = {
      {"", false, u""},
      {"\xFF", false, u""},
      {"\xFF\xFE", true, u""},
      {"xy", true, u""},                                                      // the first two bytes are not looked at
      {Bytes({0xFF, 0xFE, 0x41, 0x00, 0x2D, 0x4E, 0x7A}), true, u"A\u4E2D"},  // 7 bytes: the last dropped
      {Bytes({0xFF, 0xFE, 0x41, 0x00, 0x00, 0x00, 0x42, 0x00}), true, u"A"},  // text stops at a zero unit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.size());
    m_fs.PutFile("/f", c.content);
    // Each case replaces /f, so after the loop it still holds the last one, which the checks below
    // read again.
    int units = -1;
    const auto buffer = ReadUnicodeFileBuffer(u"/f", &units);
    ASSERT_EQ(buffer != nullptr, c.buffer);
    if (buffer) {
      // For 2, 7 and 8 bytes this gives 0, 2 and 3 units.
      EXPECT_EQ(units, static_cast<int>((c.content.size() - 2) / 2));
      EXPECT_EQ(buffer[units], 0);
    }
    EXPECT_EQ(ReadUnicodeTextFile(u"/f"), c.text);
  }
  const auto buffer = ReadUnicodeFileBuffer(u"/f", nullptr);
  ASSERT_TRUE(buffer);
  // The buffer keeps the units behind an inner zero, where ReadUnicodeTextFile stopped after "A".
  EXPECT_EQ(std::u16string(buffer.get(), 3), std::u16string(u"A\0B", 3));
  EXPECT_EQ(ReadUnicodeFileBuffer(u"/missing"), nullptr);
  EXPECT_EQ(ReadUnicodeTextFile(u"/missing"), u"");
}

TEST_F(FileUtil, WritesTheMarkThenLittleEndianUnits) {
  m_fs.PutFolder("/d");
  // The cast selects the overload that takes a pointer, whose null text leaves a file with just
  // the mark.
  ASSERT_EQ(WriteUnicodeTextFile(u"/d/t", static_cast<const char16_t*>(nullptr), 1), 1);
  EXPECT_EQ(m_fs.GetFile("/d/t"), "\xFF\xFE");
  ASSERT_EQ(WriteUnicodeTextFile(u"\\d\\t", u"A\u4E2D\U00020000", 0), 1);
  // U+20000 is stored as its two surrogates, D840 and DC00, each with its low byte first.
  EXPECT_EQ(m_fs.GetFile("/d/t"), Bytes({0xFF, 0xFE, 0x41, 0x00, 0x2D, 0x4E, 0x40, 0xD8, 0x00, 0xDC}));
  EXPECT_EQ(ReadUnicodeTextFile(u"/d/t"), u"A\u4E2D\U00020000");
  // The view carries its length, so the zero unit in the middle is written instead of ending the
  // text.
  ASSERT_EQ(WriteUnicodeTextFile(u"/d/t", std::u16string_view(u"a\0b", 3)), 1);
  EXPECT_EQ(m_fs.GetFile("/d/t"), Bytes({0xFF, 0xFE, 'a', 0, 0, 0, 'b', 0}));
}

TEST_F(FileUtil, WriteFileDataLeavesExactlyTheBytes) {
  m_fs.PutFile("/d/f", "a much longer old content");
  for (int commit : {0, 1}) {
    SCOPED_TRACE(commit);
    ASSERT_EQ(WriteFileData("abc", 3, u"/d/f", commit), 1);
    EXPECT_EQ(m_fs.GetFile("/d/f"), "abc");
    // Null data means an empty file whatever n says, so the 5 is ignored and nothing is read.
    ASSERT_EQ(WriteFileData(nullptr, 5, u"/d/f", commit), 1);
    EXPECT_EQ(m_fs.GetFile("/d/f"), "");
    EXPECT_EQ(WriteFileData("abc", -1, u"/d/f", commit), 0);
    EXPECT_EQ(WriteFileData("abc", 3, u"/none/f", commit), 0);
  }
}

TEST_F(FileUtil, EveryWriteFailureIsReportedAndKeepsTheOldFile) {
  const std::string old = Bytes({0xFF, 0xFE, 'o', 0, 'l', 0, 'd', 0});
  // Larger than the 100 bytes that the full-disk faults leave free. The text of 128 units makes
  // 256 bytes as well, plus 2 for the mark.
  const std::string big(256, 'n');
  const std::u16string bigText(128, u'n');
  struct Writer {
    const char* name;
    std::function<int()> write;
  };
  const Writer writers[] = {
      {"WriteFileData commit", [&] { return WriteFileData(big.data(), static_cast<int>(big.size()), u"/d/f", 1); }},
      {"WriteFileData plain", [&] { return WriteFileData(big.data(), static_cast<int>(big.size()), u"/d/f", 0); }},
      {"WriteUnicodeTextFile commit", [&] { return WriteUnicodeTextFile(u"/d/f", bigText.c_str(), 1); }},
      {"WriteUnicodeTextFile plain", [&] { return WriteUnicodeTextFile(u"/d/f", bigText.c_str(), 0); }},
  };
  const orvi::test::NamedFault faults[] = {
      {"open", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kOpen, 1, EACCES); }},
      {"write", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kWrite, 1); }},
      {"close", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kClose, 1); }},
      {"rename", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kRename, 1); }},
      {"full disk", [&](FaultFileSystem& fs) { fs.SetCapacity(static_cast<int64_t>(old.size()) + 100); }},
      {"full disk, partial write",
       [&](FaultFileSystem& fs) {
         // Room for the old file and 100 bytes more, so the new content runs out of space while it
         // is written beside the old.
         fs.SetCapacity(static_cast<int64_t>(old.size()) + 100);
         fs.SetPartialWrites(true);
       }},
  };
  for (const Writer& w : writers) {
    for (const orvi::test::NamedFault& f : faults) {
      SCOPED_TRACE(std::string(w.name) + " / " + f.name);
      // Put back for each pair, so that one writer's outcome cannot hide another's.
      m_fs.PutFile("/d/f", old);
      f.arm(m_fs);
      EXPECT_EQ(w.write(), 0);
      // Ends the fault before the state is examined and before the next pair begins.
      m_fs.Heal();
      EXPECT_EQ(m_fs.GetFile("/d/f"), old);
      // An exact listing, so a temporary file left beside /d/f would show up here.
      EXPECT_EQ(m_fs.ListTree(), (std::vector<std::string>{"/d/", "/d/f"}));
      EXPECT_EQ(m_fs.OpenHandleCount(), 0);
    }
  }
  // A failed sync matters only when committing.
  m_fs.FailCallsFrom(FsCall::kSync, 1);
  EXPECT_EQ(WriteFileData("x", 1, u"/d/f", 1), 0);
  EXPECT_EQ(WriteUnicodeTextFile(u"/d/f", u"x", 1), 0);
  EXPECT_EQ(m_fs.GetFile("/d/f"), old);
}

TEST_F(FileUtil, CrashKeepsTheLastCommittedContent) {
  m_fs.PutFile("/d/f", "old");
  ASSERT_EQ(WriteFileData("new", 3, u"/d/f", 1), 1);
  m_fs.Crash();
  EXPECT_EQ(m_fs.GetFile("/d/f"), "new");

  m_fs.FailCall(FsCall::kRename, 1);
  EXPECT_EQ(WriteFileData("newer", 5, u"/d/f", 1), 0);
  m_fs.Crash();
  // The failed rename left the last committed content in place, and the crash does not undo it.
  EXPECT_EQ(m_fs.GetFile("/d/f"), "new");

  // Without commit the write is whole but not yet durable: a crash gives old or new.
  ASSERT_EQ(WriteFileData("plain", 5, u"/d/f", 0), 1);
  m_fs.Crash();
  // The double drops the unsynced replacement at a crash, so the content committed before it
  // returns.
  EXPECT_EQ(m_fs.GetFile("/d/f"), "new");
}

TEST_F(FileUtil, AppendsWithTheMarkOnlyOnANewOrEmptyFile) {
  m_fs.PutFolder("/log");
  ASSERT_EQ(AppendUnicodeTextFile(u"/log/a.log", u"L1\r\n"), 1);
  ASSERT_EQ(AppendUnicodeTextFile(u"/log/a.log", u"L2"), 1);
  // A second mark would turn up in this text as a U+FEFF unit in front of "L2".
  EXPECT_EQ(ReadUnicodeTextFile(u"/log/a.log"), u"L1\r\nL2");
  EXPECT_EQ(m_fs.GetFile("/log/a.log")->substr(0, 4), Bytes({0xFF, 0xFE, 'L', 0}));

  m_fs.PutFile("/log/empty.log", "");
  ASSERT_EQ(AppendUnicodeTextFile(u"/log/empty.log", u"x"), 1);
  EXPECT_EQ(m_fs.GetFile("/log/empty.log"), Bytes({0xFF, 0xFE, 'x', 0}));

  ASSERT_EQ(AppendFileData("ab", 2, u"/log/b.log"), 1);
  ASSERT_EQ(AppendFileData("cd", 2, u"/log/b.log"), 1);
  EXPECT_EQ(m_fs.GetFile("/log/b.log"), "abcd");

  // Leaves room for 3 of the 6 bytes below. The write stops short at "efg", and AppendAt cuts the
  // file back to its old 4 bytes.
  m_fs.SetCapacity(m_fs.UsedBytes() + 3);
  m_fs.SetPartialWrites(true);
  EXPECT_EQ(AppendFileData("efghij", 6, u"/log/b.log"), 0);
  EXPECT_EQ(m_fs.GetFile("/log/b.log"), "abcd");  // no torn line
  // Lifts the limit, so that the append below fails at its close and not for lack of space.
  m_fs.SetCapacity(-1);
  m_fs.FailCall(FsCall::kClose, 1);
  EXPECT_EQ(AppendFileData("e", 1, u"/log/b.log"), 0);
  // A missing file would be created, but not the folder it should lie in.
  EXPECT_EQ(AppendFileData("e", 1, u"/missing/b.log"), 0);
  EXPECT_EQ(m_fs.OpenHandleCount(), 0);
}

TEST_F(FileUtil, ExistenceAndLength) {
  m_fs.PutFile("/d/f", "12345");
  EXPECT_TRUE(FileExists(u"/d/f"));
  EXPECT_TRUE(FileExists(u"/d"));
  EXPECT_FALSE(FileExists(u"/d/g"));
  EXPECT_EQ(GetFileLength(u"\\d\\f"), 5);
  EXPECT_EQ(GetFileLength(u"/d"), 0);
  EXPECT_EQ(GetFileLength(u"/d/g"), 0);
}

TEST(FileUtilOnDisk, LengthOfFilesPastFourGigabytes) {
  orvi::test::TempFolder temp;
  const std::string path = temp.Join("sparse");
  {
    // The inner block closes the file before its length is asked for through the path.
    auto file = orvi::GetPosixFileSystem().Open(path, orvi::OpenMode::kTruncate);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Resize((int64_t{1} << 32) + 5));  // sparse: takes no space
  }
  // A length cut down to 32 bits would come out as 5.
  EXPECT_EQ(GetFileLength(CString::FromUtf8(path)), (int64_t{1} << 32) + 5);
}

TEST(FileUtilOnDisk, ForceDeleteFileDeletesReadOnlyFiles) {
  orvi::test::TempFolder temp;
  const CString path = CString::FromUtf8(temp.Join("ro"));
  ASSERT_EQ(WriteFileData("x", 1, path, 0), 1);
  // On POSIX systems the right to delete comes from the folder and not from the file's own mode,
  // so 0444 does not prevent it.
  ASSERT_EQ(chmod(temp.Join("ro").c_str(), 0444), 0);
  EXPECT_TRUE(ForceDeleteFile(path));
  EXPECT_FALSE(FileExists(path));
  EXPECT_TRUE(ForceDeleteFile(path));  // missing
  // Same missing path, other answer: ForceDeleteFile asks whether the path is gone, RemoveFile
  // whether this call deleted something.
  EXPECT_FALSE(RemoveFile(path));
  // A link whose target is gone is deleted too.
  ASSERT_EQ(symlink("/nonexistent/target", temp.Join("dangling").c_str()), 0);
  EXPECT_TRUE(ForceDeleteFile(CString::FromUtf8(temp.Join("dangling"))));
  struct stat st;
  // lstat looks at the link itself. FileExists would answer false for a dangling link even if it
  // were still there.
  EXPECT_NE(lstat(temp.Join("dangling").c_str(), &st), 0);
}

TEST_F(FileUtil, RemoveAndForceDelete) {
  m_fs.PutFile("/d/f", "x");
  EXPECT_TRUE(RemoveFile(u"/d/f"));
  EXPECT_FALSE(RemoveFile(u"/d/f"));
  EXPECT_TRUE(ForceDeleteFile(u"/d/f"));
  // The deletion fails and Stat still finds the folder, so neither half of the condition holds.
  EXPECT_FALSE(ForceDeleteFile(u"/d"));  // a folder is not a file
  m_fs.PutFile("/d/f", "x");
  m_fs.FailCall(FsCall::kDelete, 1, EPERM);
  EXPECT_FALSE(ForceDeleteFile(u"/d/f"));
  EXPECT_TRUE(m_fs.Exists("/d/f"));
}

TEST_F(FileUtil, RenameFileNeverReplaces) {
  m_fs.PutFile("/d/a", "A");
  m_fs.PutFile("/d/b", "B");
  EXPECT_FALSE(RenameFile(u"/d/a", u"/d/b"));
  EXPECT_EQ(m_fs.GetFile("/d/a"), "A");
  EXPECT_EQ(m_fs.GetFile("/d/b"), "B");
  EXPECT_TRUE(RenameFile(u"/d/a", u"\\d\\c"));
  EXPECT_EQ(m_fs.GetFile("/d/c"), "A");
  // /d/a has already become /d/c, so there is no source left to rename.
  EXPECT_FALSE(RenameFile(u"/d/a", u"/d/e"));
}

TEST(FileUtilOnDisk, RenameFileNeverReplaces) {
  orvi::test::TempFolder temp;
  const CString a = CString::FromUtf8(temp.Join("a")), b = CString::FromUtf8(temp.Join("b"));
  ASSERT_EQ(WriteFileData("A", 1, a, 0), 1);
  ASSERT_EQ(WriteFileData("B", 1, b, 0), 1);
  // A plain POSIX rename would replace b, so this shows that the real file layer holds to the rule
  // as the double does.
  EXPECT_FALSE(RenameFile(a, b));
  EXPECT_EQ(ReadFileBlock(b)->data[0], 'B');
}

TEST_F(FileUtil, DeleteFolderFilesReportsWhatItCouldNotDelete) {
  m_fs.PutFile("/s/a", "1");
  m_fs.PutFile("/s/sub/b", "2");
  m_fs.PutFile("/s/sub/deeper/c", "3");
  m_fs.PutFolder("/s/empty");
  EXPECT_EQ(DeleteFolderFiles(u"/s"), 1);
  EXPECT_EQ(m_fs.ListTree(), (std::vector<std::string>{"/s/", "/s/empty/", "/s/sub/", "/s/sub/deeper/"}));

  m_fs.PutFile("/s/a", "1");
  m_fs.PutFile("/s/sub/b", "2");
  // Files of a folder are listed before those of its subfolders, so the first deletion takes /s/a
  // and the second, which fails, is for /s/sub/b.
  m_fs.FailCall(FsCall::kDelete, 2, EPERM);
  EXPECT_EQ(DeleteFolderFiles(u"/s/"), 0);
  // Four folders and /s/sub/b.
  EXPECT_EQ(m_fs.ListTree().size(), 5u);  // one file stayed, the other went

  // The first listing is /s and the second /s/empty. The files found elsewhere are still deleted,
  // but the result must report the gap.
  m_fs.FailCall(FsCall::kList, 2);
  EXPECT_EQ(DeleteFolderFiles(u"/s"), 0);
  EXPECT_EQ(DeleteFolderFiles(u"/missing"), 1);
  EXPECT_EQ(DeleteFolderFiles(u""), 0);
}

}  // namespace

namespace {

TEST(FileUtilConcurrency, AppendsFromManyThreadsKeepWholeLines) {
  FaultFileSystem fs;
  // Puts the double in place of the current file system until the test ends, and the worker
  // threads write to it too.
  orvi::ScopedFileSystem scope(fs);
  fs.PutFolder("/log");
  constexpr int kThreads = 4, kLines = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Ten copies of the thread's own letter and a line end make 12 units, so a line shows which
      // thread wrote it.
      const std::u16string line = std::u16string(10, static_cast<char16_t>(u'a' + t)) + u"\r\n";
      // A failed ASSERT here leaves only this thread's function; the other threads go on and are
      // joined as usual.
      for (int i = 0; i < kLines; ++i) ASSERT_EQ(AppendUnicodeTextFile(u"/log/access.log", line), 1);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const CString text = ReadUnicodeTextFile(u"/log/access.log");
  // 4 * 50 * 12 = 2400 units. Lost lines would make it shorter, and a second mark would make it
  // one unit longer.
  ASSERT_EQ(text.GetLength(), kThreads * kLines * 12);
  for (int at = 0; at < text.GetLength(); at += 12) {
    const CString line = text.Mid(at, 12);
    // Rebuilds the line from its first letter, so a piece of another thread's line inside it would
    // not compare equal.
    EXPECT_EQ(line, CString(line[0], 10) + u"\r\n");
  }
}

}  // namespace
