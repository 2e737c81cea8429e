// Kill points of a database: a seeded workload of its creation, table creation, inserts, cell
// updates, deletes and flushes runs on a kind-2 database while the file system double records every
// change; then, for every change k, whole and torn, the file system is put in the state a
// process killed before change k leaves. The database must reopen (its store passing
// CheckContainerFile, its table the table checker) and hold exactly the live rows and values
// of one flush k may have reached, its sort, key-sort, classification and keyword indexes
// agreeing with them. A kill inside a flush leaves the flush before or that flush, whole; one inside the
// creation leaves no database file or the whole new one.
//
// The normal run covers a short workload; ORVI_CRASH_POINTS_LONG=1 runs longer ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "storage/containers/container_file.h"
#include "storage/tables/classify_index.h"
#include "storage/tables/database_fixture_for_tests.h"
#include "tests/support/kill_points.h"

namespace orvi::test {
namespace {

constexpr const char16_t* kTable = u"books";
// kRank holds each row's count again, under a sort index where kCount has a key-sort one.
enum Column { kKey, kClass, kBody, kCount, kNote, kRank };

// Keys repeat in other letter cases, so that a sort search finds several rows.
const std::vector<std::u16string> kKeys = {u"Alpha", u"alpha", u"BETA", u"beta", u"gamma", u"Delta", u"epsilon"};
// Known classes, the unclassified "", and new ones that grow the scheme file.
const std::vector<std::u16string> kClasses = {u"A/B", u"S", u"R/S/T", u"", u"A"};
const std::vector<std::u16string> kWords = {u"山水", u"明月", u"清風", u"白雲", u"松濤"};

struct Row {
  std::u16string key;
  std::u16string path;  // the class path the row was filed under
  std::u16string body;
  int32_t count = 0;
  std::u16string note;
  bool operator==(const Row&) const = default;
};

// What a flush left: no table yet, or the table's row count and live rows.
struct Held {
  bool hasTable = false;
  int rowCount = 0;
  std::map<int, Row> rows;
  bool operator==(const Held&) const = default;
};
using Flush = RecordedFlush<Held>;

std::string Utf8(std::u16string_view text) { return CString(text).ToUtf8(); }

// How the process ends: killed (what it wrote stays), or killed and the machine then loses what
// was not synced (FaultFileSystem::Crash), the database then opened in commit mode.
struct Ending {
  const char* name;
  int openFlags;
  bool crash;
};
void PrintTo(const Ending& ending, std::ostream* os) { *os << ending.name; }

class TableKillPointTest : public WithDatabaseAndScheme, public ::testing::WithParamInterface<Ending> {
 protected:
  static CString Schema() {
    return TableSchema({{u"key", u"WSTRING", u"indextype='SORT'"},
                        {u"classify_PMWT", u"WSTRING", u"indextype='CLASSIFY_SINGLE'"},
                        {u"body", u"WSTRING", u"indextype='KDU_FST_FILE'"},
                        {u"n", u"DWORD", u"indextype='KEYSORT'"},
                        {u"note", u"WSTRING", u"cache='DATA'"},
                        {u"rank", u"DWORD", u"indextype='SORT'"}});
  }

  static std::vector<CVariant> Values(const Row& row) {
    return {Text(row.key.c_str()),   Text(row.path.c_str()), Text(row.body.c_str()),
            CVariant::I4(row.count), Text(row.note.c_str()), CVariant::I4(row.count)};
  }

  // Under recording: the database created, the table made in it, then the seeded mix of
  // inserts, updates, deletes and flushes; the database is closed at the end, its last flush.
  void RunWorkload(unsigned seed, int operations) {
    m_flushes.clear();
    LoadSchemes();
    m_fs.StartRecording();
    ASSERT_EQ(CStoreDatabase::Create(STORE_KIND_SEGMENTED, kPath, kName), 1);
    m_flushes.push_back({0, m_fs.RecordedChanges(), Held{}});
    CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
    ASSERT_EQ(db.Open(kPath, GetParam().openFlags), 1) << Logged();
    ASSERT_EQ(db.CreateTable(kTable, Schema()), 1) << Logged();
    CStoreTable* table = db.FindTable(kTable);
    Held now{true, 0, {}};
    auto flush = [&](bool close) {
      const int64_t begin = m_fs.RecordedChanges();
      ASSERT_EQ(close ? db.Close() : db.Flush(), 1) << Logged();
      m_flushes.push_back({begin, m_fs.RecordedChanges(), now});
    };
    flush(false);

    std::mt19937 random(seed);
    int newClasses = 0;
    auto pick = [&](const std::vector<std::u16string>& from) { return from[random() % from.size()]; };
    auto newRow = [&]() {
      Row row;
      row.key = pick(kKeys);
      row.path = random() % 5 == 0 ? u"A/X" + CString::FromUtf8(std::to_string(newClasses++)).str() : pick(kClasses);
      row.body = pick(kWords) + u"之" + pick(kWords);
      row.count = static_cast<int32_t>(random() % 1000);
      row.note = u"注" + CString::FromUtf8(std::to_string(random() % 100000)).str();
      return row;
    };
    auto live = [&]() { return std::next(now.rows.begin(), static_cast<long>(random() % now.rows.size())); };
    for (int op = 0; op < operations; ++op) {
      const unsigned choice = random() % 100;
      if (choice < 45 || now.rows.empty()) {
        const Row row = newRow();
        ASSERT_EQ(AddRow(table, Values(row)), now.rowCount) << Logged();
        now.rows[now.rowCount++] = row;
      } else if (choice < 65) {
        // One cell of a live row: its key, class, count or cached note.
        auto it = live();
        const Row fresh = newRow();
        const int column = std::vector<int>{kKey, kClass, kCount, kNote}[random() % 4];
        ASSERT_EQ(table->SetValue(it->first, column, Values(fresh)[static_cast<size_t>(column)]), 1) << Logged();
        if (column == kCount) {
          ASSERT_EQ(table->SetValue(it->first, kRank, CVariant::I4(fresh.count)), 1) << Logged();
        }
        if (column == kKey) it->second.key = fresh.key;
        if (column == kClass) it->second.path = fresh.path;
        if (column == kCount) it->second.count = fresh.count;
        if (column == kNote) it->second.note = fresh.note;
      } else if (choice < 80) {
        auto it = live();
        ASSERT_EQ(table->DeleteRecord(it->first), 1);
        now.rows.erase(it);
      } else {
        flush(false);
      }
    }
    flush(true);
  }

  // "" when the database at kill point k reopens, passes the checkers and holds what a flush
  // k may have reached left, its indexes agreeing; otherwise what is wrong.
  std::string CheckKillPoint(int64_t k) {
    // Until the create renames the whole new store in, there is none.
    if (!m_fs.Exists(Utf8(kPath))) return k < m_flushes[0].end ? "" : "no database file";
    CString problem;
    if (!CheckContainerFile(kPath, STORE_KIND_SEGMENTED, &problem)) return "store checker: " + problem.ToUtf8();
    LoadSchemes();
    CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
    if (db.Open(kPath, OPEN_READ) != 1) return "the database does not open: " + LastLogged();
    CStoreTable* table = db.FindTable(kTable);
    if (table && !CheckStoreTable(db.GetItemStore(), table->GetRootItem(), &problem)) {
      return "table checker: " + problem.ToUtf8();
    }
    const Held found = Read(table);
    const std::vector<const Flush*> reached = FlushesReachedAt(m_flushes, k);
    if (std::none_of(reached.begin(), reached.end(), [&](const Flush* f) { return f->held == found; })) {
      return Describe(found) + ", not what a flush left (" + Describe(reached.back()->held) + ")";
    }
    return table ? IndexProblem(table, found) : "";
  }

  static Held Read(CStoreTable* table) {
    Held held;
    if (!table) return held;
    held.hasTable = true;
    held.rowCount = table->GetRowCount();
    for (int row : table->GetLiveRows()) {
      held.rows[row] = Row{table->GetValue(kKey, row).GetBstr().str(), table->GetValue(kClass, row).GetBstr().str(),
                           table->GetValue(kBody, row).GetBstr().str(), table->GetValue(kCount, row).GetI4(),
                           table->GetValue(kNote, row).GetBstr().str()};
    }
    return held;
  }

  static std::string Describe(const Held& held) {
    if (!held.hasTable) return "no table";
    return std::to_string(held.rows.size()) + " live of " + std::to_string(held.rowCount) + " rows";
  }

  // "" when every key, count, class and word of the rows finds exactly its rows through the indexes.
  static std::string IndexProblem(CStoreTable* table, const Held& held) {
    auto rowsWhere = [&](auto keep) {
      std::vector<int32_t> rows;
      for (const auto& [number, row] : held.rows) {
        if (keep(row)) rows.push_back(number);
      }
      return rows;
    };
    auto sorted = [](const CIntArray& found) {
      std::vector<int32_t> rows(found.begin(), found.end());
      std::sort(rows.begin(), rows.end());
      return rows;
    };
    for (const std::u16string& key : kKeys) {
      const auto expected = rowsWhere([&](const Row& row) { return CString(row.key).CompareNoCase(key) == 0; });
      if (sorted(table->SearchColumn(kKey, Text(key.c_str()))) != expected) return "sort index: " + Utf8(key);
    }
    std::vector<int32_t> counts = {1000};  // one that no row holds
    for (const auto& [number, row] : held.rows) counts.push_back(row.count);
    for (const int32_t count : counts) {
      const auto expected = rowsWhere([&](const Row& row) { return row.count == count; });
      for (const int column : {kCount, kRank}) {
        if (sorted(table->SearchColumn(column, CVariant::I4(count))) != expected) {
          return (column == kCount ? "key-sort index: " : "sort index: ") + std::to_string(count);
        }
      }
    }
    for (const std::u16string& word : kWords) {
      const auto expected = rowsWhere([&](const Row& row) { return row.body.find(word) != std::u16string::npos; });
      if (sorted(table->SearchColumn(kBody, Text(word.c_str()))) != expected) return "keyword index: " + Utf8(word);
    }
    auto* index = static_cast<CClassifyIndex*>(table->GetIndex(kClass));
    for (const auto& [number, row] : held.rows) {
      const int32_t node = index->GetScheme()->FindNodeByPath(row.path);
      if (node < 0 || index->GetRowNode(number) != node) {
        return "classification index: row " + std::to_string(number) + " " + Utf8(row.path);
      }
    }
    return "";
  }

  // Opens the database at the kill point for writing, adds a row with a new class and word,
  // closes, and checks that it reopens holding that row, found through every index.
  std::string WorkOn() {
    LoadSchemes();
    if (!m_fs.Exists(Utf8(kPath))) return "";
    Held after;
    {
      CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
      if (db.Open(kPath, OPEN_READWRITE) != 1) return "does not open for writing: " + LastLogged();
      CStoreTable* table = db.FindTable(kTable);
      if (!table) return "";
      after = Read(table);
      const Row row{u"zeta", u"S/Later", u"後來之山水", 7, u"追記"};
      if (AddRow(table, Values(row)) != after.rowCount) return "takes no new row: " + LastLogged();
      after.rows[after.rowCount++] = row;
      if (db.Close() != 1) return "does not close: " + LastLogged();
    }
    LoadSchemes();
    CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
    if (db.Open(kPath, OPEN_READ) != 1) return "does not open again: " + LastLogged();
    CStoreTable* table = db.FindTable(kTable);
    CString problem;
    if (!CheckStoreTable(db.GetItemStore(), table->GetRootItem(), &problem)) {
      return "table checker after more work: " + problem.ToUtf8();
    }
    if (Read(table) != after) return "after more work: " + Describe(Read(table));
    const std::string indexes = IndexProblem(table, after);
    return indexes.empty() ? "" : "after more work, " + indexes;
  }

  // The kill closed the log's file: a new log, so that the reopen can report.
  void ReopenLog() {
    CErrorLog::ReleaseInstance();
    ASSERT_TRUE(CErrorLog::GetInstance()->Open(CString::FromUtf8(kLogPath), CErrorLog::kFatal));
  }

  // The last lines of the error log.
  std::string LastLogged() const {
    const std::string log = Logged();
    size_t from = log.size();
    for (int lines = 0; lines < 4 && from > 0; ++lines) {
      const size_t newline = log.rfind('\n', from - 1);
      from = newline == std::string::npos ? 0 : newline;
    }
    return log.substr(from);
  }

  // Every kill point of the recording, whole and torn: torn for writes, but for the keyword
  // segments' file store header, the one write between two syncs (one sector, whole or not at all).
  void CheckEveryKillPoint() {
    const int64_t changes = m_fs.RecordedChanges();
    for (bool torn : {false, true}) {
      for (int64_t k = 0; k <= changes; ++k) {
        // A crash drops the torn half of a write with the rest of what was not synced.
        if (torn && (GetParam().crash || m_fs.RecordedCall(k) != FsCall::kWrite || IsWriteBetweenSyncs(m_fs, k))) {
          continue;
        }
        m_fs.KillAt(k, torn);
        if (GetParam().crash) m_fs.Crash();
        ReopenLog();
        std::string problem = CheckKillPoint(k);
        if (problem.empty() && k % 32 == 0) problem = WorkOn();
        ASSERT_EQ(problem, "") << "kill before change " << k << " of " << changes << (torn ? ", torn" : "");
      }
    }
  }

  std::vector<Flush> m_flushes;
};

TEST_P(TableKillPointTest, EveryKillPointLeavesTheRowsOfAFlushWithIndexesAgreeing) {
  const int operations = LongKillPointRun() ? 150 : 12;
  const int seeds = LongKillPointRun() ? 4 : 1;
  for (int seed = 0; seed < seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    if (m_fs.Exists(Utf8(kPath))) {
      // An earlier seed's database and files go; a fresh empty database is where each starts.
      for (const std::string& path : m_fs.ListTree()) {
        if (path.rfind("/db/", 0) == 0 && path.back() != '/') {
          ASSERT_TRUE(m_fs.Delete(path));
        }
      }
      m_fs.PutFile(kSchemeFile, UnicodeFileBytes(kSmallScheme));
      // Durable, or a crash would bring the earlier seed's database back.
      m_fs.SyncEverything();
    }
    RunWorkload(20240611u + static_cast<unsigned>(seed), operations);
    if (HasFatalFailure()) return;
    ASSERT_GT(m_flushes.size(), 3u);
    CheckEveryKillPoint();
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, TableKillPointTest,
                         ::testing::Values(Ending{"killed", OPEN_READWRITE, false},
                                           Ending{"crashed", OPEN_READWRITE | OPEN_COMMIT, true}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvi::test
