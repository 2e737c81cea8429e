// A write or a sync that fails while a book is imported and FlushAll commits it: with a full disk
// or an I/O error, once (the next call succeeds) or from then on, at every such call in turn.
// Whatever happens, a success is never reported for what was not committed, and once the fault
// is lifted the reader starts again as the start-up does: the book committed before reads, the
// book of the failed import is there whole or not at all (and there when it was reported
// committed), and a further import commits.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "common/error_log.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "tests/support/kill_points.h"

namespace orvi::test {
namespace {

struct FlushFault {
  const char* name;
  FsCall kind;      // kWrite, kSync or kSyncFolder
  FsError error;    // ENOSPC or EIO
  bool persistent;  // from the nth call on, or that call only
  int flushNumber;  // the database number FlushAll is given
};
void PrintTo(const FlushFault& fault, std::ostream* os) { *os << fault.name; }

class LocalFlushFaultTest : public WithImportingLocalConnection, public ::testing::WithParamInterface<FlushFault> {
 protected:
  void Arm(int64_t nth) {
    const FlushFault& fault = GetParam();
    if (fault.persistent) {
      m_fs.FailCallsFrom(fault.kind, static_cast<int>(nth), fault.error);
    } else {
      m_fs.FailCall(fault.kind, static_cast<int>(nth), fault.error);
    }
  }

  // Imports the package waiting at kUploadPath and flushes as the reader's import does; true
  // when both reported success.
  bool ImportAndFlush() {
    const int imported = ImportUpload(kCacheKindContainer);
    return m_connection->FlushAllWithStatus(GetParam().flushNumber) == 0 && imported == 0;
  }

  // The start after the fault was lifted; "" when it holds what it must, else what is wrong. The
  // further import is read after its FlushAll, which opens the store again from its files.
  std::string CheckNextStart(bool committed) REQUIRES(CBookStore::GetLock()) {
    if (!Restart()) return "the store does not open: " + GetLocalLibrary()->GetOpenFault().path.ToUtf8();
    if (StateOfBook(u"lunyu") != BookState::kReadable) return "the book committed before does not read";
    const BookState failed = StateOfBook(u"mengzi");
    if (failed == BookState::kUnreadable) return "the book of the import is listed but does not read";
    if (committed && failed != BookState::kReadable) return "the book reported committed is gone";
    WriteUpload(OneChapterBook(u"later", u"後來"), kCacheKindContainer);
    if (!ImportAndFlush()) return "a further import does not commit";
    if (StateOfBook(u"later") != BookState::kReadable) return "the further import does not read";
    return StateOfBook(u"lunyu") == BookState::kReadable ? "" : "the further import lost the book committed before";
  }

  // The normal run fails every call once, and from every fourth call on: a fault from one call on
  // leaves much what one from the next leaves. ORVI_CRASH_POINTS_LONG=1 takes every call.
  static bool Skips(int64_t nth, int64_t calls) {
    return GetParam().persistent && !LongKillPointRun() && nth % 4 != 1 && nth != calls;
  }
};

TEST_P(LocalFlushFaultTest, AFailedWriteOrSyncLeavesTheLastCommitAndTheStoreTakesTheNextImport) {
  CScopedLock hold(&CBookStore::GetLock());
  ImportBook(OneChapterBook(u"lunyu", u"論語"), kCacheKindContainer);
  ASSERT_EQ(m_connection->FlushAllWithStatus(1), 0);
  WriteUpload(OneChapterBook(u"mengzi", u"孟子"), kCacheKindContainer);
  ASSERT_FALSE(HasFatalFailure());
  // The state every call starts from: a kill before the first recorded change brings it back.
  m_fs.StartRecording();
  const int64_t before = m_fs.CallCount(GetParam().kind);
  ASSERT_TRUE(ImportAndFlush());
  const int64_t calls = m_fs.CallCount(GetParam().kind) - before;
  ASSERT_GT(calls, 0);
  for (int64_t nth = 1; nth <= calls; ++nth) {
    if (Skips(nth, calls)) continue;
    m_fs.KillAt(0);
    CErrorLog::ReleaseInstance();
    CErrorLog::GetInstance()->Open(u"/errors.log", CErrorLog::kFatal);
    ASSERT_TRUE(Restart());
    Arm(nth);
    const bool committed = ImportAndFlush();
    m_fs.Heal();
    const std::string problem = CheckNextStart(committed);
    if (!problem.empty()) {
      ADD_FAILURE() << "call " << nth << " of " << calls << " failed: " << problem;
      break;
    }
  }
}

// The log line of a failed flush says what failed below it: the operation, the database's file and
// the system's words.
TEST_F(WithImportingLocalConnection, AFailedFlushIsLoggedWithTheCauseTheDatabaseKept) {
  CScopedLock hold(&CBookStore::GetLock());
  WriteUpload(OneChapterBook(u"lunyu", u"論語"), kCacheKindContainer);
  ASSERT_EQ(ImportUpload(kCacheKindContainer), 0);
  // Once, so that the log's own appends go through.
  m_fs.FailCall(FsCall::kWrite, 1, ENOSPC);
  EXPECT_EQ(m_connection->FlushAllWithStatus(1), status::kFailed);
  m_fs.Heal();
  const std::string log = m_fs.GetFile("/errors.log").value_or("");
  const size_t start = log.find("书库写出失败");
  ASSERT_NE(start, std::string::npos) << log;
  const std::string line = log.substr(start, log.find('\n', start) - start);
  EXPECT_EQ(line.rfind("书库写出失败--" + std::to_string(status::kFailed) + "--", 0), 0u) << line;
  EXPECT_NE(line.find("/data/storage/dbBook1/"), std::string::npos) << line;
  EXPECT_NE(line.find(std::strerror(ENOSPC)), std::string::npos) << line;
}

constexpr FlushFault kFlushFaults[] = {
    {"WriteNoSpaceOnce", FsCall::kWrite, ENOSPC, false, 1},
    {"WriteNoSpaceFromThenOn", FsCall::kWrite, ENOSPC, true, 1},
    {"WriteIoErrorOnce", FsCall::kWrite, EIO, false, 1},
    {"WriteIoErrorFromThenOn", FsCall::kWrite, EIO, true, 1},
    {"SyncNoSpaceOnce", FsCall::kSync, ENOSPC, false, 1},
    {"SyncNoSpaceFromThenOn", FsCall::kSync, ENOSPC, true, 1},
    {"SyncIoErrorOnce", FsCall::kSync, EIO, false, 1},
    {"SyncIoErrorFromThenOn", FsCall::kSync, EIO, true, 1},
    {"FolderSyncIoErrorOnce", FsCall::kSyncFolder, EIO, false, 1},
    {"FolderSyncIoErrorFromThenOn", FsCall::kSyncFolder, EIO, true, 1},
    // FlushAll of a number that names no database flushes every database all the same.
    {"WriteNoSpaceOnceFlushingAll", FsCall::kWrite, ENOSPC, false, -1},
    {"WriteNoSpaceFromThenOnFlushingAll", FsCall::kWrite, ENOSPC, true, -1},
    {"SyncIoErrorOnceFlushingAll", FsCall::kSync, EIO, false, -1},
};

INSTANTIATE_TEST_SUITE_P(Faults, LocalFlushFaultTest, ::testing::ValuesIn(kFlushFaults),
                         [](const ::testing::TestParamInfo<FlushFault>& info) { return info.param.name; });

}  // namespace
}  // namespace orvi::test
