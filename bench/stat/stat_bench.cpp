// stat_bench: the statistics handler's queries over a year of daily log databases.
//
// The run writes 365 daily databases ("log_2023-01-01.mdb" .. "log_2023-12-31.mdb", the schema
// of docs/formats/log_database.md) into a fresh folder under $TMPDIR (or /tmp), each with
// kRowsPerDay rows from a fixed seed: keyword rows of 4 clients over a Zipf-like vocabulary of
// 2,000 keywords, editor rows of 40 accounts and access rows of the searches. Then, for the whole
// year, each statistic once through CLogDatabase (one read-only open and one bound query per
// day, the sums kept in the records of stat_records.h, the XML written) and once as the anchor:
// the same files opened with SQLite's own VFS and summed by SQLite (GROUP BY), merged in a hash
// map and sorted, no XML. The summary prints the ratio of the two and the time per day.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/run_summary.h"
#include "bench/sqlite_exec.h"
#include "bench/work_folder.h"
#include "common/date_time_text.h"
#include "common/scoped_lock.h"
#include "service/library/book_store.h"
#include "service/library/log_database_folder.h"
#include "service/server/log_database.h"
#include "service/server/rights_database.h"

namespace {

constexpr int kDays = 365;
constexpr int kRowsPerDay = 3000;
constexpr int kKeywords = 2000;
constexpr int kAccounts = 40;
const char* const kClients[] = {"Open", "North", "South", "East"};
const char* const kModules[] = {"修改", "TIME", "編輯檢索", "統一替換", "基本檢索", "進階檢索", "列印"};

struct Year {
  std::string folder;  // ends with '/'
  std::vector<std::string> files;
  int64_t start = 0;
  int64_t end = 0;
};

bool WriteDay(const std::string& path, const std::string& day, std::mt19937& random) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  bool ok = bench::ExecuteSql(db,
                              "CREATE TABLE tblLog (ID INTEGER PRIMARY KEY, LogType INTEGER NOT NULL DEFAULT 0, "
                              "ClientName TEXT NOT NULL DEFAULT '', SearchModule TEXT NOT NULL DEFAULT '', "
                              "SubType1 TEXT NOT NULL DEFAULT '', SubType2 TEXT NOT NULL DEFAULT '', "
                              "Account TEXT NOT NULL DEFAULT '', Date TEXT NOT NULL DEFAULT '', "
                              "Result INTEGER NOT NULL DEFAULT 0); BEGIN");
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db,
                                "INSERT INTO tblLog (LogType, ClientName, SearchModule, SubType1, SubType2, Account, "
                                "Date, Result) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                                -1, &insert, nullptr) == SQLITE_OK;
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int row = 0; ok && row < kRowsPerDay; ++row) {
    const bool keyword = percent(random) < 60;
    const std::string client = kClients[percent(random) % 4];
    // Zipf-like: low numbers much more often.
    const int word = static_cast<int>(std::pow(kKeywords, unit(random))) - 1;
    const std::string module = keyword ? "KEYWORD" : kModules[percent(random) % 7];
    const std::string text2 = keyword ? "詞" + std::to_string(word) : "";
    const std::string account = "user" + std::to_string(percent(random) % kAccounts);
    const std::string date = day + " 10:00:00";
    sqlite3_bind_int(insert, 1, keyword ? 0 : 1);
    sqlite3_bind_text(insert, 2, client.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, module.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, keyword ? "" : "Main", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 5, text2.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 6, account.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 7, date.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 8, 1 + percent(random) % 5);
    ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
  }
  sqlite3_finalize(insert);
  ok = ok && bench::ExecuteSql(db, "COMMIT");
  sqlite3_close(db);
  return ok;
}

// The year, written once per run.
const Year& TheYear() {
  static const Year year = [] {
    Year made;
    const std::string work = bench::MakeWorkFolder("", "stat_bench");
    if (work.empty()) return made;
    made.folder = work + "/log/";
    std::filesystem::create_directories(made.folder);
    std::mt19937 random(20240130);
    made.start = TextToDateTime(u"2023-01-01 00:00:00");
    for (int i = 0; i < kDays; ++i) {
      const std::string day = DateToText(made.start + int64_t{86400} * i + 43200).ToUtf8();
      const std::string path = made.folder + "log_" + day + ".mdb";
      if (!WriteDay(path, day, random)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return Year{};
      }
      made.files.push_back(path);
    }
    made.end = made.start + int64_t{86400} * kDays - 1;
    SetLogDatabaseFolder(CString::FromUtf8(made.folder));
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(TheYear().folder).parent_path()); });
    return made;
  }();
  return year;
}

// The anchor: SQLite sums each day; the days are merged in a hash map and sorted by sum.
size_t AnchorSums(const Year& year, const char* sql, const char* bound) {
  std::unordered_map<std::string, int64_t> sums;
  for (const std::string& path : year.files) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* query = nullptr;
      if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) == SQLITE_OK) {
        if (bound) sqlite3_bind_text(query, 1, bound, -1, SQLITE_STATIC);
        while (sqlite3_step(query) == SQLITE_ROW) {
          sums[reinterpret_cast<const char*>(sqlite3_column_text(query, 0))] += sqlite3_column_int64(query, 1);
        }
      }
      sqlite3_finalize(query);
    }
    sqlite3_close(db);
  }
  std::vector<std::pair<std::string, int64_t>> sorted(sums.begin(), sums.end());
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return sorted.size();
}

template <class Query>
void Run(benchmark::State& state, Query query) {
  const Year& year = TheYear();
  if (year.files.empty()) return state.SkipWithError("the year could not be written");
  size_t size = 0;
  for (auto _ : state) {
    size = query(year);
    benchmark::DoNotOptimize(size);
  }
  state.counters["result"] = static_cast<double>(size);
}

void Keywords_orvi(benchmark::State& state) {
  Run(state, [](const Year& year) {
    return static_cast<size_t>(CLogDatabase::KeywordStats({u"Open", {}}, year.start, year.end).GetLength());
  });
}
void Keywords_sqlite(benchmark::State& state) {
  Run(state, [](const Year& year) {
    return AnchorSums(year,
                      "SELECT SubType2, SUM(Result) FROM tblLog WHERE SearchModule = 'KEYWORD' AND ClientName = ?1 "
                      "GROUP BY SubType2",
                      "Open");
  });
}
void EditorAll_orvi(benchmark::State& state) {
  Run(state, [](const Year& year) {
    // The clients' ids come from the rights database, read under the store's lock.
    CScopedLock hold(&CBookStore::GetLock());
    return static_cast<size_t>(
        CLogDatabase::EditorStats(*CRightsDatabase::GetInstance(), {}, year.start, year.end).GetLength());
  });
}
void EditorAll_sqlite(benchmark::State& state) {
  Run(state, [](const Year& year) {
    return AnchorSums(year,
                      "SELECT ClientName || char(9) || Account || char(9) || SearchModule, SUM(Result) FROM tblLog "
                      "WHERE LogType = 1 GROUP BY ClientName, Account, SearchModule",
                      nullptr);
  });
}
void Access_orvi(benchmark::State& state) {
  Run(state, [](const Year& year) {
    return static_cast<size_t>(CLogDatabase::AccessStats(u"Open", 1, year.start, year.end).GetLength());
  });
}
void Access_sqlite(benchmark::State& state) {
  Run(state, [](const Year& year) {
    return AnchorSums(year,
                      "SELECT SubType1 || char(9) || substr(Date, 1, 10) || char(9) || SearchModule, SUM(Result) "
                      "FROM tblLog WHERE LogType = 1 AND ClientName = ?1 GROUP BY 1",
                      "Open");
  });
}

BENCHMARK(Keywords_orvi)->Unit(benchmark::kMillisecond);
BENCHMARK(Keywords_sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorAll_orvi)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorAll_sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(Access_orvi)->Unit(benchmark::kMillisecond);
BENCHMARK(Access_sqlite)->Unit(benchmark::kMillisecond);

void PrintSummary(const bench::CRunTimes& times) {
  std::printf(
      "\nRatios of this run over %d days of %d rows: CLogDatabase time / SQLite GROUP BY time "
      "(below 1: CLogDatabase is faster)\n",
      kDays, kRowsPerDay);
  for (const char* name : {"Keywords", "EditorAll", "Access"}) {
    double orvi = 0;
    double anchor = 0;
    if (!times.Find(std::string(name) + "_orvi", &orvi) || !times.Find(std::string(name) + "_sqlite", &anchor)) {
      continue;
    }
    std::printf("summary\t%-10s\t%.1f ms a year (%.3f ms a day)\tanchor %.1f ms\t%.2fx\n", name, orvi * 1e3,
                orvi * 1e3 / kDays, anchor * 1e3, orvi / anchor);
  }
}

}  // namespace

int main(int argc, char** argv) { return bench::RunWithSummary(argc, argv, PrintSummary); }
