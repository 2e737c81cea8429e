/*
 * Drives the upload cache through a connection from ClearCache over NewCacheFile, WriteCacheFile
 * or CopyCacheFile to ImportPackage, and checks status codes, cache folder contents and open
 * handles. Most tests share the fixture's connection, its file system double, whose calls can be
 * made to fail or be counted, and an importer callback that stands in for the real import.
 * ClearCache has to come first, since it opens the transfer that the other calls need. File names
 * are checked apart from any transfer, against a table and a golden file. The last test runs on
 * the real disk because it needs a symbolic link.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "common/path_text.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "service/library/book_store.h"
#include "service/local/local_connection.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "service/local/store_files.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::FsCall;
using orvi::test::WithLocalConnection;

// Adds two upload shortcuts to the connection fixture. They use gtest checks inside void or int
// helpers, so a failed ASSERT in StartFileHolding leaves only the helper and the calling test runs
// on.
class LocalCacheTest : public WithLocalConnection {
 protected:
  // The kind must be the one given to NewCacheFile, because the path is built again from kind and
  // number on each call. A file made with kind 4 ends in .pkg2; writing to it with the default
  // kind 1 would look for a .pkg file instead.
  int Write(int transfer, int file, const std::string& bytes, int kind = 1) {
    // The 0 is the parameter that WriteCacheFile leaves unnamed and does not read: pieces land in
    // the order of the calls, not at a position given here.
    return m_connection->WriteCacheFile(transfer, kind, file, 0, static_cast<int>(bytes.size()),
                                        reinterpret_cast<const BYTE*>(bytes.data()));
  }
  // Starts a transfer whose first cache file (kind 1, "T00000001.pkg") holds bytes.
  void StartFileHolding(const std::string& bytes, int* transfer, int* file) {
    // ClearCache does not set the file counter back, so the name T00000001.pkg holds for the first
    // call on a new connection; a second call in the same test gets number 2.
    ASSERT_EQ(m_connection->ClearCache(*transfer), 0);
    ASSERT_EQ(m_connection->NewCacheFile(*transfer, 1, *file), 0);
    ASSERT_EQ(Write(*transfer, *file, bytes), 0);
  }
};

// Numbers are written as eight lower-case hex digits, so 0x2a gives T0000002a and the largest int,
// 0x7fffffff, still fits without widening the name. Kinds 0 and 5 both give .xml, so the kind
// cannot be told from the name alone.
TEST(CacheFileNames, KindsAndNumbers) {
  struct Case {
    int kind;
    int number;
    const char16_t* name;
  } const cases[] = {
      {1, 1, u"/d/cache/T00000001.pkg"}, {4, 0x2a, u"/d/cache/T0000002a.pkg2"},      {3, 7, u"/d/cache/T00000007.data"},
      {5, 2, u"/d/cache/T00000002.xml"}, {0, 0x7fffffff, u"/d/cache/T7fffffff.xml"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeCacheFileName(u"/d/", c.kind, c.number), c.name) << c.kind;
}

TEST_F(LocalCacheTest, NamesMatchTheGoldenFile) {
  const char* source = std::getenv("ORVI_SOURCE_DIR");
  // Without the variable the test fails rather than skips, so a run that is not set up for it
  // cannot pass unnoticed.
  ASSERT_NE(source, nullptr);
  std::ifstream golden(std::string(source) + "/service/local/testdata/store_file_names.txt");
  ASSERT_TRUE(golden.good());
  CScopedLock hold(&CBookStore::GetLock());
  const CBookStore& store = *CBookStore::GetInstance();
  int checked = 0;
  for (std::string line; std::getline(golden, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string what;
    std::string path;
    int a = 0;
    int b = 0;
    fields >> what >> a >> b;
    // A cache line holds kind, number and path; other lines hold three numbers before the path.
    // The numbers are read as decimal while the names are hex: a line "cache 4 42
    // cache/T0000002a.pkg2" would match, as 42 is 0x2a. Paths in the file are relative to /data/.
    if (what == "cache") {
      fields >> path;
      EXPECT_EQ(MakeCacheFileName(u"/data/", a, b), CString::FromUtf8("/data/" + path)) << line;
    } else {
      int kind = 0;
      fields >> kind >> path;
      EXPECT_EQ(store.GetPackagePath(a, b, kind), CString::FromUtf8("/data/" + path)) << line;
    }
    ++checked;
  }
  // A golden file with nothing but comments or blank lines would otherwise pass without comparing
  // a single name.
  EXPECT_GT(checked, 0);
}

TEST_F(LocalCacheTest, FilesAreNumberedFromOneAndPiecesAppendInOrder) {
  // The leftover's number has no effect on numbering: the counter lives in the connection, not in
  // the folder, so the first new file is still 1.
  m_fs.PutFile("/data/cache/T00000009.pkg", "left from an earlier run");
  int transfer = 0;
  ASSERT_EQ(m_connection->ClearCache(transfer), 0);
  EXPECT_EQ(transfer, 1);
  EXPECT_FALSE(m_fs.Exists("/data/cache/T00000009.pkg"));
  int first = 0;
  int second = 0;
  ASSERT_EQ(m_connection->NewCacheFile(transfer, 1, first), 0);
  ASSERT_EQ(m_connection->NewCacheFile(transfer, 1, second), 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(m_fs.GetFile("/data/cache/T00000002.pkg"), "");
  // Making the second file replaced the held handle, so both pieces for the first one are appended
  // through its path. Their order must hold on that route too.
  EXPECT_EQ(Write(transfer, first, "ab"), 0);
  EXPECT_EQ(Write(transfer, first, "cd"), 0);
  EXPECT_EQ(m_fs.GetFile("/data/cache/T00000001.pkg"), "abcd");
}

TEST_F(LocalCacheTest, APieceForAFileThatIsGoneFailsAndMakesNoFile) {
  int transfer = 0;
  int file = 0;
  StartFileHolding("ab", &transfer, &file);
  // The handle from NewCacheFile is still held here. WriteCacheFile finds that it is no longer the
  // file at the path, drops it and tries the path, where there is nothing to append to.
  ASSERT_TRUE(m_fs.Delete("/data/cache/T00000001.pkg").ok());
  EXPECT_EQ(Write(transfer, file, "cd"), status::kCacheFileFailed);
  EXPECT_FALSE(m_fs.Exists("/data/cache/T00000001.pkg"));
  EXPECT_EQ(Write(transfer, file, "ef"), status::kBadParameter);  // the transfer ended
}

TEST_F(LocalCacheTest, UnknownTransfersAndFileNumbersAreRefusedWithTheDiskUntouched) {
  int old = 0;
  int file = 0;
  ASSERT_EQ(m_connection->ClearCache(old), 0);
  ASSERT_EQ(m_connection->NewCacheFile(old, 1, file), 0);
  int transfer = 0;
  // Both transfers have number 1, so only the file range tells them apart. The first file is 1;
  // this call moves the start of the range to 2, and the next file is 2. The table below then
  // tries 1, just under the range, and 3, just over it.
  ASSERT_EQ(m_connection->ClearCache(transfer), 0);
  int current = 0;
  ASSERT_EQ(m_connection->NewCacheFile(transfer, 1, current), 0);
  const auto tree = m_fs.ListTree();
  // Taken after the setup, so that an open or write made by a refused call shows up as a
  // difference, even if it leaves the tree unchanged.
  const int64_t writes = m_fs.CallCount(FsCall::kWrite) + m_fs.CallCount(FsCall::kOpen);
  struct Case {
    const char* name;
    int transfer;
    int file;
  } const cases[] = {
      {"a transfer number other than 1", transfer + 1, current},
      {"a file of the transfer that the next one ended", old, file},
      {"a file number never made", transfer, current + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Write(c.transfer, c.file, "x"), status::kBadParameter);
    EXPECT_EQ(m_connection->CopyCacheFile(c.transfer, 1, c.file, u"/data/rights.xml"), status::kBadParameter);
    EXPECT_EQ(m_connection->ImportPackage(c.transfer, 1, c.file, 1), status::kBadParameter);
  }
  int none = 0;
  EXPECT_EQ(m_connection->NewCacheFile(transfer + 1, 1, none), status::kBadParameter);
  // The refused import did not end the transfer, since the file lookup comes first. Transfer and
  // file are therefore valid here, and it is the negative length that gets the call refused.
  EXPECT_EQ(m_connection->WriteCacheFile(transfer, 1, current, 0, -1, nullptr), status::kBadParameter);
  EXPECT_EQ(m_fs.ListTree(), tree);
  EXPECT_EQ(m_fs.CallCount(FsCall::kWrite) + m_fs.CallCount(FsCall::kOpen), writes);
}

TEST_F(LocalCacheTest, ADiskFailureEndsTheTransferAndTheNextOneStarts) {
  struct Case {
    const char* name;
    FsCall call;
    bool onNewFile;
  } const cases[] = {
      {"the file cannot be created", FsCall::kOpen, true},
      {"a piece cannot be appended", FsCall::kWrite, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int transfer = 0;
    int file = 0;
    ASSERT_EQ(m_connection->ClearCache(transfer), 0);
    if (!c.onNewFile) {
      ASSERT_EQ(m_connection->NewCacheFile(transfer, 1, file), 0);
    }
    // Armed only now, so that the setup calls above succeed and the failure hits the call under
    // test.
    m_fs.FailCallsFrom(c.call, 1);
    const int failed = c.onNewFile ? m_connection->NewCacheFile(transfer, 1, file) : Write(transfer, file, "piece");
    m_fs.Heal();
    EXPECT_EQ(failed, status::kCacheFileFailed);
    // In the first row file is still 0, as NewCacheFile sets the number only on success. The
    // counter has moved on all the same, so the file of the second row is number 2.
    EXPECT_EQ(Write(transfer, file, "more"), status::kBadParameter);
    int next = 0;
    EXPECT_EQ(m_connection->ClearCache(next), 0);
    EXPECT_EQ(next, CLocalConnection::kTransferNumber);
  }
}

TEST_F(LocalCacheTest, ImportEndsTheTransferWhateverItsOutcome) {
  CString seenFile;
  int seenKind = 0;
  int seenTarget = 0;
  int answer = status::kBadParameter;
  // Called from within ImportPackage, with the store lock held but the cache mutex released. That
  // is why it can call back into the connection and get an answer about the running import.
  m_importer = [&](CBookStore&, const CString& file, int kind, int target, const CString&, std::unique_ptr<orvi::File>,
                   ImportRefusal*, StoreStatus*) {
    EXPECT_TRUE(CBookStore::IsLockHeld());
    int inside = 0;
    // The cache folder stays as it is while the import reads it.
    EXPECT_EQ(m_connection->ClearCache(inside), status::kStoreBusy);
    seenFile = file;
    seenKind = kind;
    seenTarget = target;
    return answer;
  };
  // The refusal comes first so that the second round also proves that a failed import lets a new
  // transfer start; the ClearCache after the loop proves the same for a successful one.
  for (const int outcome : {status::kBadParameter, 0}) {
    SCOPED_TRACE(outcome);
    answer = outcome;
    int transfer = 0;
    int file = 0;
    ASSERT_EQ(m_connection->ClearCache(transfer), 0);
    ASSERT_EQ(m_connection->NewCacheFile(transfer, 4, file), 0);
    ASSERT_EQ(Write(transfer, file, "pack", 4), 0);
    EXPECT_EQ(m_connection->ImportPackage(transfer, 4, file, 1), outcome);
    EXPECT_EQ(seenFile, MakeCacheFileName(u"/data/", 4, file));
    EXPECT_EQ(seenKind, 4);
    EXPECT_EQ(seenTarget, 1);
    // The first import ended the transfer before it called the importer, so the same numbers are
    // refused now, even when that import failed and the file is still there.
    EXPECT_EQ(m_connection->ImportPackage(transfer, 4, file, 1), status::kBadParameter);
  }
  int after = 0;
  EXPECT_EQ(m_connection->ClearCache(after), 0);
}

// The upload keeps its newest file open for the pieces and hands it to the importer, which then
// needs no open of its own; a file that is no longer the one at its path is never handed over.
TEST_F(LocalCacheTest, TheImporterGetsTheUploadedFileOpenWhileItIsStillTheOneAtItsPath) {
  std::string seen;
  m_importer = [&](CBookStore&, const CString&, int, int, const CString&, std::unique_ptr<orvi::File> opened,
                   ImportRefusal*, StoreStatus*) {
    // Stays "by path" when no handle is passed. With a handle, seen becomes the content read
    // through it, or "unread" if fewer bytes came back than the size promised.
    seen = "by path";
    if (opened) {
      seen.assign(static_cast<size_t>(opened->Size()), '\0');
      if (opened->ReadAt(0, seen.data(), seen.size()) != static_cast<int64_t>(seen.size())) seen = "unread";
    }
    return 0;
  };
  struct Case {
    const char* name;
    std::function<void(int transfer, int file)> after;  // what happens between upload and import
    const char* expected;
  } const cases[] = {
      {"as uploaded", [](int, int) {}, "ab"},
      {"renamed over",
       [&](int, int file) {
         m_fs.PutFile("/data/other", "xyz");
         // The path is unchanged but leads to another file, so comparing paths would not be
         // enough; the handle itself is checked against the path.
         ASSERT_TRUE(m_fs.Rename("/data/other", ToFsPath(MakeCacheFileName(u"/data/", 4, file)), true));
       },
       "by path"},
      {"moved away and replaced",
       [&](int, int file) {
         const std::string path = ToFsPath(MakeCacheFileName(u"/data/", 4, file));
         ASSERT_TRUE(m_fs.Rename(path, "/data/away", true));
         m_fs.PutFile(path, "new");
       },
       "by path"},
      {"copied over",
       [&](int transfer, int file) {
         m_fs.PutFile("/upload/p.pkg2", "copy");
         // CopyCacheFile lets go of the held handle before it replaces the file, so the import
         // finds none to hand over.
         ASSERT_EQ(m_connection->CopyCacheFile(transfer, 4, file, u"/upload/p.pkg2"), 0);
       },
       "by path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int transfer = 0;
    int file = 0;
    ASSERT_EQ(m_connection->ClearCache(transfer), 0);
    ASSERT_EQ(m_connection->NewCacheFile(transfer, 4, file), 0);
    ASSERT_EQ(Write(transfer, file, "a", 4), 0);
    // The first piece is written at offset 0 and raises the held length to 1, so this one goes to
    // offset 1. A length that did not advance would leave "b" instead of "ab".
    ASSERT_EQ(Write(transfer, file, "b", 4), 0);
    c.after(transfer, file);
    ASSERT_EQ(m_connection->ImportPackage(transfer, 4, file, 1), 0);
    EXPECT_EQ(seen, c.expected);
  }
  // Only the newest file is held: a piece for an earlier one is appended through its path.
  int transfer = 0;
  int first = 0;
  int second = 0;
  ASSERT_EQ(m_connection->ClearCache(transfer), 0);
  ASSERT_EQ(m_connection->NewCacheFile(transfer, 4, first), 0);
  ASSERT_EQ(m_connection->NewCacheFile(transfer, 4, second), 0);
  ASSERT_EQ(Write(transfer, first, "first", 4), 0);
  ASSERT_EQ(Write(transfer, second, "second", 4), 0);
  EXPECT_EQ(m_fs.GetFile(ToFsPath(MakeCacheFileName(u"/data/", 4, first))), "first");
  // The held handle belongs to the second file. It must not be passed on for the first, or the
  // importer would read "second" under the wrong name.
  ASSERT_EQ(m_connection->ImportPackage(transfer, 4, first, 1), 0);
  EXPECT_EQ(seen, "by path");
  // A piece after the held file was moved away goes to the file at its path, not the moved one.
  int moved = 0;
  ASSERT_EQ(m_connection->ClearCache(transfer), 0);
  ASSERT_EQ(m_connection->NewCacheFile(transfer, 4, moved), 0);
  ASSERT_EQ(Write(transfer, moved, "a", 4), 0);
  const std::string movedPath = ToFsPath(MakeCacheFileName(u"/data/", 4, moved));
  ASSERT_TRUE(m_fs.Rename(movedPath, "/data/away", true));
  m_fs.PutFile(movedPath, "new");
  ASSERT_EQ(Write(transfer, moved, "b", 4), 0);
  EXPECT_EQ(m_fs.GetFile(movedPath), "newb");
  EXPECT_EQ(m_fs.GetFile("/data/away"), "a");
}

TEST_F(LocalCacheTest, TheHeldCacheFileIsClosedWhenTheTransferEnds) {
  struct Case {
    const char* name;
    std::function<void(int transfer, int file)> end;
  } const cases[] = {
      {"the next transfer",
       [&](int, int) {
         int next = 0;
         ASSERT_EQ(m_connection->ClearCache(next), 0);
       }},
      {"a failed piece",
       [&](int transfer, int file) {
         m_fs.FailCall(FsCall::kWrite, 1);
         EXPECT_EQ(Write(transfer, file, "cd"), status::kCacheFileFailed);
       }},
      {"the import", [&](int transfer, int file) { EXPECT_EQ(m_connection->ImportPackage(transfer, 1, file, 1), 0); }},
      {"the connection's end", [&](int, int) { m_connection.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int transfer = 0;
    int file = 0;
    // Measured anew in each round, so that the check below counts one more handle for the cache
    // file, whatever the store has open itself.
    const int storeHandles = m_fs.OpenHandleCount();
    StartFileHolding("ab", &transfer, &file);
    EXPECT_EQ(m_fs.OpenHandleCount(), storeHandles + 1);
    c.end(transfer, file);
    m_fs.Heal();
    // The store's own files close with the connection too.
    EXPECT_EQ(m_fs.OpenHandleCount(), m_connection ? storeHandles : 0);
  }
}

TEST_F(LocalCacheTest, CopyReplacesTheCacheFileOrReportsWhyNot) {
  int transfer = 0;
  int file = 0;
  StartFileHolding("old", &transfer, &file);
  m_fs.PutFile("/upload/book.pkg", "new package");
  // A source that cannot be read does not end the transfer, so the copies below go on with the
  // same numbers.
  EXPECT_EQ(m_connection->CopyCacheFile(transfer, 1, file, u"/upload/missing.pkg"), status::kNoConnection);
  m_fs.FailCallsFrom(FsCall::kWrite, 1);
  EXPECT_EQ(m_connection->CopyCacheFile(transfer, 1, file, u"/upload/book.pkg"), status::kCacheFileFailed);
  m_fs.Heal();
  // The new content is written beside the file and renamed over it, so a failed write leaves the
  // old bytes whole. Unlike a failed piece, a failed copy also keeps the transfer open, which the
  // next call relies on.
  EXPECT_EQ(m_fs.GetFile("/data/cache/T00000001.pkg"), "old");
  EXPECT_EQ(m_connection->CopyCacheFile(transfer, 1, file, u"/upload/book.pkg"), 0);
  EXPECT_EQ(m_fs.GetFile("/data/cache/T00000001.pkg"), "new package");
}

// The real file system: the test double has no links. A "cache" folder that leads elsewhere is
// never cleared (nor written to, as no transfer opens), and the store's own folders still are.
TEST(CacheFolderLinks, ACacheThatIsALinkIsNotClearedThroughIt) {
  const orvi::test::TempFolder temp;
  std::filesystem::create_directories(temp.Join("program"));
  std::filesystem::create_directories(temp.Join("elsewhere"));
  std::ofstream(temp.Join("elsewhere/letter.txt")) << "the user's own";
  CLocalConnectionSettings settings;
  settings.confirmation = [](const CString&) { return true; };
  RegisterLocalConnection(settings);
  InstallLocalLibrary();
  std::unique_ptr<CDataSource> connection(CDataSource::GetInstance(0));
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(connection->Init(u"", u"127.0.0.1", 0, CString::FromUtf8(temp.Join("program")),
                               CString::FromUtf8(temp.Join("data"))));
  std::filesystem::remove_all(temp.Join("data/cache"));
  std::filesystem::create_directory_symlink(temp.Join("elsewhere"), temp.Join("data/cache"));

  int transfer = 0;
  // ClearCache returns before it marks the transfer open, so NewCacheFile below is refused even
  // with the right transfer number and cannot write through the link.
  EXPECT_EQ(connection->ClearCache(transfer), status::kCacheFileFailed);
  EXPECT_TRUE(std::filesystem::exists(temp.Join("elsewhere/letter.txt")));
  int file = 0;
  EXPECT_EQ(connection->NewCacheFile(1, 1, file), status::kBadParameter);
  EXPECT_FALSE(std::filesystem::exists(temp.Join("elsewhere/T00000001.pkg")));

  // Removes the link itself, not the folder it leads to. The same connection then clears a real
  // folder, which shows that the refusal does not stick.
  std::filesystem::remove(temp.Join("data/cache"));
  std::filesystem::create_directories(temp.Join("data/cache"));
  std::ofstream(temp.Join("data/cache/T00000007.pkg")) << "left over";
  EXPECT_EQ(connection->ClearCache(transfer), 0);
  EXPECT_FALSE(std::filesystem::exists(temp.Join("data/cache/T00000007.pkg")));
  // The connection goes before the start state is cleared and before temp, which is declared first
  // and so destroyed last.
  connection.reset();
  orvi::test::ClearOfflineStart();
}

}  // namespace
