/*
 * Checks the shared store pointer and its lock, the answers of the base class without an open
 * library, the global id arithmetic, the data wrapper and the behaviour under several threads.
 * CBookStore keeps one factory, one store and one lock for the whole process, so a test that sets
 * a factory directly also releases the store and clears the factory, while others leave that to
 * ScopedFakeBookStore. FakeBookStore::alive shows when a store is made or destroyed. The base
 * class tests bypass the factory: they build a store on the stack and hold the store lock
 * throughout.
 */
#include "service/library/book_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "platform/file_system.h"
#include "service/library/fake_book_store.h"
#include "service/request/server_request.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/read_only_file_system.h"

namespace {

using orvi::test::FakeBookStore;
using orvi::test::ScopedFakeBookStore;

TEST(BookStoreInstanceTest, NoFactoryGivesNoStoreButTheLockStillWorks) {
  // GetInstance hands back a store that already exists, so one left over from before must go for
  // the null check below to mean anything.
  CBookStore::ReleaseInstance();
  CBookStore::SetFactory({});
  EXPECT_EQ(CBookStore::GetInstance(), nullptr);
  // With no store and no factory, the lock can be taken only because it does not belong to a
  // store.
  CScopedLock hold(&CBookStore::GetLock());
  EXPECT_TRUE(CBookStore::IsLockHeld());
}

TEST(BookStoreInstanceTest, OneStoreUntilReleasedAndTakingTheLockMakesNone) {
  ScopedFakeBookStore fake;
  CBookStore* first = CBookStore::GetInstance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CBookStore::GetInstance(), first);
  EXPECT_EQ(FakeBookStore::alive, 1);
  // Kept to compare with the address seen after the release.
  CCriticalSection* lock = &CBookStore::GetLock();

  EXPECT_TRUE(CBookStore::ReleaseInstance());
  EXPECT_EQ(FakeBookStore::alive, 0);
  EXPECT_TRUE(CBookStore::ReleaseInstance());  // nothing left to release

  // The lock outlives the store; taking it makes no store, the next GetInstance does.
  {
    CScopedLock hold(&CBookStore::GetLock());
    EXPECT_EQ(&CBookStore::GetLock(), lock);
  }
  EXPECT_EQ(FakeBookStore::alive, 0);
  EXPECT_NE(CBookStore::GetInstance(), nullptr);
  EXPECT_EQ(FakeBookStore::alive, 1);
}

// A fake whose base folder and database list a test may set.
class OpenedFakeBookStore : public FakeBookStore {
 public:
  using CBookStore::PathInStore;
  void SetBasePath(const CString& path) REQUIRES(GetLock()) { m_basePath = path; }
  // The id also forms the name, so 2 gives "dbBook2"; the last field is the chapter count that
  // GetTotalChapterCount adds up.
  void AddDatabase(int id, int chapters) REQUIRES(GetLock()) {
    m_databaseList.push_back({id, u"dbBook" + IntText(id), u"", 0, chapters});
  }

 private:
  static CString IntText(int value) { return CString::FromUtf8(std::to_string(value)); }
};

TEST(BookStoreBaseTest, AnUnopenedStoreAnswersNothingAndTouchesNoFile) {
  CScopedLock hold(&CBookStore::GetLock());
  orvi::test::FaultFileSystem disk;
  // The read-only layer counts the opens it refuses and the layer below counts the calls that
  // reach it, so both counts must be zero to show that no file was touched.
  orvi::test::ReadOnlyFileSystem readOnly(disk);
  orvi::ScopedFileSystem scope(readOnly);

  OpenedFakeBookStore store;
  CServerRequest request;
  // The outputs start with text so that a call that cleared one would show; title is compared
  // again after GetBookDoiAndTitle.
  CString title = u"kept";
  CString text = u"kept";
  CString mime = u"kept";
  CIntArray ids(std::vector<int32_t>{1, 2});
  CIdValueList hits = {{1, 3}};
  std::unique_ptr<BYTE[]> bytes;
  int length = 0;
  EXPECT_EQ(store.GetBasePath(), u"");
  EXPECT_EQ(store.PathInStore(u"storage/dbinfo.xml"), u"");
  EXPECT_EQ(store.GetTotalChapterCount(), 0);
  EXPECT_TRUE(store.GetFieldCaptions().empty());
  // The base answers 1 here; the local library finds the DOI in no database.
  EXPECT_EQ(store.FindDatabaseOfDoi(u"a/b"), 1);
  EXPECT_EQ(store.BookListWithTitlesXml(ids), u"");
  EXPECT_EQ(store.BookDoiListXml(ids), u"");
  EXPECT_EQ(store.GetBookData(3), u"");
  EXPECT_EQ(store.GetBookDoiAndTitle(3, title), u"");
  EXPECT_EQ(title, u"kept");
  EXPECT_EQ(store.Reserved1("x", 7), 0);
  EXPECT_EQ(store.Reserved2(), 0);
  EXPECT_EQ(store.Reserved3(9), 0);
  EXPECT_EQ(store.GetBookIdOfChapter(u"a/b"), 0);
  EXPECT_EQ(store.MatchedTocXml(request), u"");
  EXPECT_FALSE(store.ChapterExists(u"a/b"));
  EXPECT_EQ(store.Reserved4(ids, u"t").GetCount(), 0);
  EXPECT_EQ(store.Reserved5(u"t"), u"");
  EXPECT_EQ(store.GetDeletedPermille(), 0);
  // The failure code is negative and fails IsValidGlobalId, so a failed lookup cannot be taken for
  // a book id.
  EXPECT_EQ(store.GetBookIdByDoi(u"a"), status::kBadParameter);
  EXPECT_EQ(store.FetchResource(u"a/b#1", bytes, length, mime), status::kBadParameter);
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(store.GetDocument(request, u"a/b", u"", u"", 0, text, mime, title, title), status::kBadParameter);
  EXPECT_EQ(store.AddBook(1, u"a", u"", u"", u"", u"", u"", u""), status::kBadParameter);
  EXPECT_EQ(store.DeleteBook(1, u"a"), status::kBadParameter);
  EXPECT_EQ(store.CreateDatabase(1, CDatabaseSpec{}), 0);

  // The class filters keep everything for an empty selection and cannot filter by any other.
  EXPECT_TRUE(store.FilterByClassifyEx(u"content", u"classify_PMWT", ids, u""));
  // A refused filter must leave its list alone: both ids are still there afterwards, and so is the
  // one hit below.
  EXPECT_FALSE(store.FilterByClassifyEx(u"content", u"classify_PMWT", ids, u"3"));
  EXPECT_EQ(ids.GetCount(), 2);
  EXPECT_TRUE(store.FilterHitsByClassify(u"content", u"classify_PMWT", hits, u""));
  EXPECT_FALSE(store.FilterHitsByClassify(u"content", u"classify_PMWT", hits, u"3"));
  EXPECT_EQ(hits.size(), 1u);

  EXPECT_EQ(disk.CallCount(orvi::test::FsCall::kAny), 0);
  EXPECT_EQ(readOnly.RefusedOpens(), 0);
}

TEST(BookStoreBaseTest, PathsLieInTheBaseFolderAndTheLibrarySizeSumsTheList) {
  CScopedLock hold(&CBookStore::GetLock());
  OpenedFakeBookStore store;
  store.SetBasePath(u"/lib/");
  EXPECT_EQ(store.PathInStore(u"storage/dbinfo.xml"), u"/lib/storage/dbinfo.xml");
  store.AddDatabase(2, 5);
  store.AddDatabase(1, 7);
  EXPECT_EQ(store.GetTotalChapterCount(), 12);
  // Damaged counts from a database list never wrap the sum.
  store.AddDatabase(3, INT32_MAX);
  // 12 + 2147483647 does not fit an int, so the sum has to stop at INT32_MAX.
  EXPECT_EQ(store.GetTotalChapterCount(), INT32_MAX);
}

// An id is (database - 1) * 40000000 + row, with databases counted from 1 and rows from 0:
// 40000005 is row 5 of database 2. The first id past the end is 49 * 40000000 = 1960000000, which
// still fits an int, so the limit comes from the number of databases and not from overflow.
TEST(BookStoreIdTest, GlobalIdsStepByFortyMillionRowsWithinFortyNineDatabases) {
  struct Case {
    int id;
    bool valid;
    int database;  // when valid
    int row;
  };
  const Case cases[] = {
      {0, true, 1, 0},
      {39999999, true, 1, 39999999},
      {40000000, true, 2, 0},
      {40000005, true, 2, 5},
      {1959999999, true, 49, 39999999},  // the last row of the last database
      {1960000000, false, 0, 0},
      {INT32_MAX, false, 0, 0},
      {-1, false, 0, 0},
      {status::kBadParameter, false, 0, 0},
      {INT32_MIN, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(IsValidGlobalId(c.id), c.valid);
    // Invalid ids have no database or row to compare; the zeros in their cases only fill the
    // fields.
    if (!c.valid) continue;
    EXPECT_EQ(DatabaseOfGlobalId(c.id), c.database);
    EXPECT_EQ(RowOfGlobalId(c.id), c.row);
    // Joining the two parts again must give the same id, which ties the three functions to one
    // formula.
    EXPECT_EQ(MakeGlobalId(c.database, c.row), c.id);
  }

  // Only the first entry names std::pair; the others take their type from it. Both tables test the
  // values on either side of each limit.
  for (const auto& [number, valid] : {std::pair{0, false}, {1, true}, {49, true}, {50, false}, {-1, false}}) {
    EXPECT_EQ(IsValidDatabaseNumber(number), valid) << number;
  }
  for (const auto& [row, valid] : {std::pair{-1, false}, {0, true}, {39999999, true}, {40000000, false}}) {
    EXPECT_EQ(IsValidRow(row), valid) << row;
  }
}

TEST(BookStoreWrapTest, DataDocumentExact) {
  // The body follows the line break after the opening tag and gets none of its own before the
  // closing tag, so a caller that wants one must supply it.
  EXPECT_EQ(WrapDataDocument(u"<a/>"), u"<?xml version=\"1.0\" encoding=\"utf-16\" ?>\r\n<data>\r\n<a/></data>\r\n");
}

// Locks twice in one function and unlocks once, on purpose: the lock analysis treats the
// section as not re-entrant and would report the second Lock.
void LockTwiceUnlockOnce(CCriticalSection& lock) ACQUIRE(lock) NO_THREAD_SAFETY_ANALYSIS {
  // The depth goes to 2 and back to 1, so the caller still holds the lock and owes one Unlock,
  // which is what ACQUIRE tells the analysis.
  lock.Lock();
  lock.Lock();
  lock.Unlock();
}

TEST(BookStoreConcurrencyTest, TheLockIsReentrantAndKnowsItsHolder) {
  CCriticalSection& lock = CBookStore::GetLock();
  EXPECT_FALSE(CBookStore::IsLockHeld());
  LockTwiceUnlockOnce(lock);
  EXPECT_TRUE(CBookStore::IsLockHeld());
  // Starts as true so that the false below can only come from the other thread; the join before
  // the read makes a plain bool enough.
  bool heldElsewhere = true;
  std::thread([&] { heldElsewhere = CBookStore::IsLockHeld(); }).join();
  EXPECT_FALSE(heldElsewhere);
  lock.Unlock();
  EXPECT_FALSE(CBookStore::IsLockHeld());
}

// A store that notes whether it was destroyed under the store lock.
class LockCheckingStore : public FakeBookStore {
 public:
  // The result is static because the object is gone by the time the test reads it.
  ~LockCheckingStore() override { destroyedUnderLock = CBookStore::IsLockHeld(); }
  static inline std::atomic<bool> destroyedUnderLock{false};
};

TEST(BookStoreConcurrencyTest, ReleaseWaitsForTheHolderAndTheLockOutlivesTheStore) {
  // Any earlier store must go first, or GetInstance would return it and the new factory would not
  // be used.
  CBookStore::ReleaseInstance();
  CBookStore::SetFactory([] { return new LockCheckingStore; });
  CBookStore::GetInstance();
  CCriticalSection* lock = &CBookStore::GetLock();
  std::atomic<bool> holding{false};
  std::atomic<bool> releaseStarted{false};
  // -1 is no possible count, so a worker that never stored its reading would fail the check.
  std::atomic<int> aliveWhileHeld{-1};

  std::thread worker([&] {
    CScopedLock hold(&CBookStore::GetLock());
    holding = true;
    while (!releaseStarted) std::this_thread::yield();
    // Gives the main thread time to reach ReleaseInstance while the lock is held; a release that
    // did not wait could then destroy the store and leave 0 in the reading below.
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    aliveWhileHeld = FakeBookStore::alive.load();
  });
  while (!holding) std::this_thread::yield();
  releaseStarted = true;
  // Blocks until the worker's hold ends, then destroys the store under the lock.
  CBookStore::ReleaseInstance();
  worker.join();
  EXPECT_EQ(aliveWhileHeld, 1);
  EXPECT_TRUE(LockCheckingStore::destroyedUnderLock);
  EXPECT_EQ(FakeBookStore::alive, 0);

  // Threads racing GetLock against a release all get the one lock, and a store again.
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized, and each thread writes only its own slot, so
  // the slots need no lock.
  std::vector<CCriticalSection*> locks(4, nullptr);
  for (size_t t = 0; t < locks.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        CScopedLock hold(&CBookStore::GetLock());
        locks[t] = &CBookStore::GetLock();
        // Runs at i = 0, 50, 100 and 150 while this thread already holds the lock, which works
        // only because the lock is re-entrant.
        if (i % 50 == 0) CBookStore::ReleaseInstance();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (CCriticalSection* seen : locks) EXPECT_EQ(seen, lock);
  EXPECT_NE(CBookStore::GetInstance(), nullptr);
  // The factory was set by hand, so the store and the factory are cleared by hand to leave nothing
  // for later tests.
  CBookStore::ReleaseInstance();
  CBookStore::SetFactory({});
}

TEST(BookStoreConcurrencyTest, ThreadsShareOneStoreAndTheLockExcludes) {
  ScopedFakeBookStore fake;
  std::atomic<bool> go{false};
  std::vector<CBookStore*> seen(4, nullptr);
  int counter = 0;         // guarded by the store lock
  bool alwaysHeld = true;  // guarded by the store lock
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      // Called without the lock on purpose: four threads may ask for the first store at once, and
      // still only one may be made.
      seen[t] = CBookStore::GetInstance();
      for (int i = 0; i < 1000; ++i) {
        CScopedLock hold(&CBookStore::GetLock());
        alwaysHeld = alwaysHeld && CBookStore::IsLockHeld();
        // A plain int, so increments lost to a lock that did not exclude would leave less than 4 *
        // 1000 = 4000.
        ++counter;
      }
    });
  }
  // Set only after all threads exist, so that their first GetInstance calls fall close together.
  go = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(FakeBookStore::alive, 1);
  for (CBookStore* store : seen) EXPECT_EQ(store, seen[0]);
  EXPECT_EQ(counter, 4000);
  EXPECT_TRUE(alwaysHeld);
}

}  // namespace
