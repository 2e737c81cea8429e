// tables_bench: the table layer beside SQLite on one seeded book catalogue, in one run.
//
//   tables_bench [--rows N] [--small N] [--lookups N] [--runs N] [--seed N] [--anchor expert|prior]
//
// The catalogue has --rows rows (default 1,000,000): a unique DWORD key and a DOI-like text,
// each with a sort index; a year with a key-sort index; a class path with a classification
// index, from a scheme of 312 classes and an unclassified one (its "c_pmwt.xml" is written into
// the run's folder); a title without an index. SQLite gets the same rows as an expert sets it up (sqlite_books.h):
// indexes made after the bulk load in its transaction, the class as its pre-order node id
// filtered by id range; --anchor prior gives the earlier anchor (indexes first, the class path
// filtered by text prefix) for comparison.
// The run, each step on both engines in turn:
//   bulk load   : the rows into a new database, keys ascending and then in a shuffled order,
//                 flushed (SQLite: one transaction, committed);
//   queries     : on the shuffled database, reopened: --lookups key and DOI lookups (one in
//                 ten for a missing key; the DOI in lower case), --lookups / 10 year ranges of
//                 one to ten years, 50 class filters over all rows (every division, classes and
//                 sub-classes) and --runs counts of rows per class (SQLite: GROUP BY, and read
//                 from the count table its triggers keep); each query once untimed, then once
//                 timed, giving the median and 99th percentile;
//   open        : --runs opens of the shuffled database and of one of --small rows (default a
//                 tenth of --rows), each followed by one key lookup, each in a fresh process
//                 (fresh_open.h), with the files cached and with them evicted first, the table
//                 with item-store kinds 2 and 3; with the read calls and bytes of the open and
//                 of the lookup;
//   add + flush : at both sizes, --runs times 1,000 new rows, then a flush (SQLite: a commit),
//                 with the bytes written.
// Every query's rows are compared between the engines. The summary lines give the times, the
// ratios SQLite time / table time (above 1: the table is faster) against their targets, and
// the agreement. Nothing is synced: both run over the operating system's page cache. Files
// live in a fresh folder under $TMPDIR (or /tmp), removed at the end (about 1 GiB).
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "bench/latency.h"
#include "bench/tables/book_data.h"
#include "bench/tables/fresh_open.h"
#include "bench/tables/process_io.h"
#include "bench/tables/sqlite_books.h"
#include "bench/tables/table_books.h"
#include "bench/work_folder.h"
#include "common/error_log.h"
#include "common/file_util.h"
#include "storage/tables/classify_scheme_registry.h"

namespace {

struct Options {
  int rows = 1000000;
  int small = 0;  // a tenth of rows when not given
  int lookups = 10000;
  int runs = 11;
  uint32_t seed = 20261218;
  CSqliteBooks::Form anchor = CSqliteBooks::Form::kExpert;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (name == "--anchor") {
      const std::string form = argv[i + 1];
      if (form != "expert" && form != "prior") return false;
      options->anchor = form == "prior" ? CSqliteBooks::Form::kPrior : CSqliteBooks::Form::kExpert;
    } else if (name == "--rows") {
      options->rows = value;
    } else if (name == "--small") {
      options->small = value;
    } else if (name == "--lookups") {
      options->lookups = value;
    } else if (name == "--runs") {
      options->runs = value;
    } else if (name == "--seed") {
      options->seed = static_cast<uint32_t>(value);
    } else {
      return false;
    }
  }
  if (options->small == 0) options->small = options->rows / 10;
  // The open's growth compares two sizes.
  return argc % 2 == 1 && options->rows >= 100 && options->small >= 10 && options->small < options->rows &&
         options->lookups >= 10 && options->runs >= 1;
}

// The two engines over one database each, in a folder of their own.
struct EnginePair {
  std::unique_ptr<CBookEngine> table;
  std::unique_ptr<CSqliteBooks> sqlite;
  std::string tableFolder;
  std::string sqliteFolder;
};

EnginePair MakeEngines(const std::string& folder, const CBookData& data, CSqliteBooks::Form anchor) {
  EnginePair pair;
  pair.tableFolder = folder + "/table";
  pair.sqliteFolder = folder + "/sqlite";
  std::filesystem::create_directories(pair.tableFolder);
  std::filesystem::create_directories(pair.sqliteFolder);
  pair.table = std::make_unique<CTableBooks>(pair.tableFolder + "/books.storage", STORE_KIND_SEGMENTED, data);
  pair.sqlite = std::make_unique<CSqliteBooks>(pair.sqliteFolder + "/books.sqlite", data, anchor);
  return pair;
}

int64_t FolderBytes(const std::string& folder) {
  int64_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) bytes += static_cast<int64_t>(entry.file_size());
  }
  return bytes;
}

double Milliseconds(std::chrono::steady_clock::time_point since) { return bench::SecondsSince(since) * 1000; }

// Fills a new database with the rows in order and flushes; the seconds it took, or -1.
double Load(CBookEngine& engine, const std::vector<const BookRow*>& rows) {
  if (!engine.Create()) return -1;
  const auto start = std::chrono::steady_clock::now();
  const bool loaded = engine.Add(rows) && engine.Flush();
  const double seconds = bench::SecondsSince(start);
  engine.Close();
  return loaded ? seconds : -1;
}

std::vector<const BookRow*> RowsInOrder(const CBookData& data, const std::vector<int>& order) {
  std::vector<const BookRow*> rows;
  rows.reserve(order.size());
  for (int position : order) rows.push_back(&data.Rows()[static_cast<size_t>(position)]);
  return rows;
}

// "met" or "missed" for a ratio that should reach target.
const char* Verdict(double ratio, double target) { return ratio >= target ? "met" : "missed"; }

using Ask = std::function<std::vector<int32_t>(CBookEngine&, int)>;
using Answer = std::function<std::vector<int32_t>(int)>;

// One engine's answers to a query set: the milliseconds and the sorted rows of each query.
struct Answers {
  std::vector<double> ms;
  std::vector<std::vector<int32_t>> rows;
};

// The rows of an answer are sorted unless ordered says its order is its meaning.
Answers Measure(int queries, const Answer& answer, bool ordered) {
  for (int q = 0; q < queries; ++q) answer(q);
  Answers answers;
  for (int q = 0; q < queries; ++q) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<int32_t> rows = answer(q);
    answers.ms.push_back(Milliseconds(start));
    if (!ordered) std::sort(rows.begin(), rows.end());
    answers.rows.push_back(std::move(rows));
  }
  return answers;
}

// Asks the table and SQLite the query set, each its own way, and prints its summary lines; ordered
// as for Measure.
void Compare(const char* name, int queries, const Answer& askTable, const Answer& askSqlite, double target,
             bool ordered) {
  std::fprintf(stderr, "%s: %d queries\n", name, queries);
  const Answers table = Measure(queries, askTable, ordered);
  const Answers sqlite = Measure(queries, askSqlite, ordered);
  int same = 0;
  size_t rows = 0;
  for (int q = 0; q < queries; ++q) {
    same += table.rows[static_cast<size_t>(q)] == sqlite.rows[static_cast<size_t>(q)];
    rows += sqlite.rows[static_cast<size_t>(q)].size();
  }
  const double tableP50 = bench::Percentile(table.ms, 0.5);
  const double tableP99 = bench::Percentile(table.ms, 0.99);
  const double sqliteP50 = bench::Percentile(sqlite.ms, 0.5);
  const double sqliteP99 = bench::Percentile(sqlite.ms, 0.99);
  const double ratio50 = sqliteP50 / std::max(tableP50, 1e-9);
  const double ratio99 = sqliteP99 / std::max(tableP99, 1e-9);
  std::printf(
      "summary\t%s\t%d queries, %.1f numbers each\ttable p50 %.4f ms p99 %.4f ms\tsqlite p50 %.4f ms p99 %.4f ms"
      "\tsqlite/table p50 %.2f p99 %.2f\ttarget %g: p50 %s, p99 %s\n",
      name, queries, static_cast<double>(rows) / queries, tableP50, tableP99, sqliteP50, sqliteP99, ratio50, ratio99,
      target, Verdict(ratio50, target), Verdict(ratio99, target));
  std::printf("summary\tagreement\t%s\t%d of %d queries give the same rows\n", name, same, queries);
  std::fflush(stdout);
}

// Asks both engines the query set the same way.
void Compare(EnginePair& engines, const char* name, int queries, const Ask& ask, double target, bool ordered = false) {
  Compare(
      name, queries, [&](int q) { return ask(*engines.table, q); }, [&](int q) { return ask(*engines.sqlite, q); },
      target, ordered);
}

// The fresh-process opens of one engine: the median time, the read counts of the last run.
struct OpenRuns {
  double ms = -1;
  FreshOpen last;
};

OpenRuns OpenMs(OpenEngine engine, const std::string& path, const std::string& folder, bool evict, int runs,
                int32_t key, const std::string& scheme) {
  OpenRuns result;
  std::vector<double> ms;
  for (int run = 0; run < runs; ++run) {
    if (!OpenInFreshProcess(engine, path, key, scheme, folder, evict, &result.last)) return {};
    ms.push_back(result.last.ms);
  }
  result.ms = bench::Percentile(ms, 0.5);
  return result;
}

struct OpenTimes {
  OpenRuns kind2;
  OpenRuns kind3;
  OpenRuns sqlite;
};

std::string ReadCell(const OpenRuns& runs) {
  char text[160];
  std::snprintf(text, sizeof text, "%.2f ms (open %lld reads %.1f KB, lookup %lld reads %.1f KB)", runs.ms,
                static_cast<long long>(runs.last.open.readCalls), static_cast<double>(runs.last.open.readBytes) / 1e3,
                static_cast<long long>(runs.last.lookup.readCalls),
                static_cast<double>(runs.last.lookup.readBytes) / 1e3);
  return text;
}

// Opens the database of engines, at both kinds and SQLite's, in fresh processes, and prints the
// line of rows; the files cached, or evicted before each open.
OpenTimes CompareOpen(const EnginePair& engines, int rows, bool evict, int runs, int32_t key,
                      const std::string& scheme) {
  std::fprintf(stderr, "open: %d rows%s\n", rows, evict ? ", files evicted" : "");
  const std::string table = engines.tableFolder + "/books.storage";
  const std::string sqlite = engines.sqliteFolder + "/books.sqlite";
  OpenTimes times;
  times.kind2 = OpenMs(OpenEngine::kTableKind2, table, engines.tableFolder, evict, runs, key, scheme);
  times.kind3 = OpenMs(OpenEngine::kTableKind3, table, engines.tableFolder, evict, runs, key, scheme);
  times.sqlite = OpenMs(OpenEngine::kSqlite, sqlite, engines.sqliteFolder, evict, runs, key, scheme);
  const char* files = evict ? "files evicted (posix_fadvise DONTNEED)" : "files cached";
  std::printf(
      "summary\topen + 1 lookup, fresh process\t%d rows\t%s\ttable kind 2 %s\ttable kind 3 %s\tsqlite %s"
      "\tsqlite/table kind 2 %.2f\ttarget kind 2 under 5 ms: %s\n",
      rows, files, ReadCell(times.kind2).c_str(), ReadCell(times.kind3).c_str(), ReadCell(times.sqlite).c_str(),
      times.sqlite.ms / std::max(times.kind2.ms, 1e-9), times.kind2.ms >= 0 && times.kind2.ms < 5 ? "met" : "missed");
  const bool same = times.kind2.last.row == times.sqlite.last.row && times.kind3.last.row == times.sqlite.last.row &&
                    times.sqlite.last.row >= 0;
  std::printf("summary\tagreement\topen + 1 lookup\t%d rows\t%s\t%s\n", rows, files, same ? "the same row" : "differ");
  std::fflush(stdout);
  return times;
}

void PrintOpenGrowth(const char* files, int small, int rows, const OpenTimes& few, const OpenTimes& many) {
  const double rowsRatio = static_cast<double>(rows) / small;
  const double growth = many.kind2.ms / few.kind2.ms;
  // Under 2x for 10x rows: a growth of at most rowsRatio^(log10 2).
  const double allowed = std::pow(rowsRatio, std::log10(2.0));
  std::printf(
      "summary\topen growth\t%s\t%d to %d rows (%.0fx)\ttable kind 2 %.1fx\ttable kind 3 %.1fx\tsqlite %.1fx"
      "\ttarget kind 2 under %.1fx: %s\n",
      files, small, rows, rowsRatio, growth, many.kind3.ms / few.kind3.ms, many.sqlite.ms / few.sqlite.ms, allowed,
      growth < allowed ? "met" : "missed");
}

// The medians of --runs times 1,000 new rows added and flushed, per engine (table, SQLite).
struct AddTimes {
  double addMs[2] = {};
  double flushMs[2] = {};
  double writtenMb[2] = {};  // by the add and the flush
  bool agree = false;        // the same counts per class after the adds (SQLite's kept too), the last row found
};

constexpr int kNewRows = 1000;

// Adds and flushes on both engines of the pair, opened for it and closed again; false when one failed.
bool AddAndFlush(EnginePair& engines, const std::vector<BookRow>& extra, int runs, AddTimes* times) {
  CBookEngine* both[] = {engines.table.get(), engines.sqlite.get()};
  for (int e = 0; e < 2; ++e) {
    if (!both[e]->Open()) return false;
    std::vector<double> addMs;
    std::vector<double> flushMs;
    std::vector<double> written;
    for (int run = 0; run < runs; ++run) {
      std::vector<const BookRow*> rows;
      for (int i = 0; i < kNewRows; ++i) rows.push_back(&extra[static_cast<size_t>(run * kNewRows + i)]);
      const IoCounts before = ReadIoCounts();
      const auto start = std::chrono::steady_clock::now();
      if (!both[e]->Add(rows)) return false;
      addMs.push_back(Milliseconds(start));
      const auto flushStart = std::chrono::steady_clock::now();
      if (!both[e]->Flush()) return false;
      flushMs.push_back(Milliseconds(flushStart));
      written.push_back(static_cast<double>(IoSince(before).writeBytes) / 1e6);
    }
    times->addMs[e] = bench::Percentile(addMs, 0.5);
    times->flushMs[e] = bench::Percentile(flushMs, 0.5);
    times->writtenMb[e] = bench::Percentile(written, 0.5);
  }
  const int32_t lastKey = extra[static_cast<size_t>(runs * kNewRows - 1)].key;
  const std::vector<int32_t> counts = engines.table->CountClasses();
  const std::vector<int32_t> last = engines.table->FindKey(lastKey);
  times->agree = counts == engines.sqlite->CountClasses() && counts == engines.sqlite->CountClassesKept() &&
                 last == engines.sqlite->FindKey(lastKey) && last.size() == 1;
  engines.table->Close();
  engines.sqlite->Close();
  return true;
}

void PrintAdd(int rows, const AddTimes& times) {
  const double ratio = (times.addMs[1] + times.flushMs[1]) / std::max(times.addMs[0] + times.flushMs[0], 1e-9);
  std::printf(
      "summary\tadd + flush\t%d rows into %d\ttable add %.2f ms flush %.2f ms, %.2f MB written"
      "\tsqlite add %.2f ms commit %.2f ms, %.2f MB written\tsqlite/table %.2f\ttarget 1: %s\n",
      kNewRows, rows, times.addMs[0], times.flushMs[0], times.writtenMb[0], times.addMs[1], times.flushMs[1],
      times.writtenMb[1], ratio, Verdict(ratio, 1));
  std::printf("summary\tagreement\tadd + flush\t%d rows\t%s\n", rows, times.agree ? "the same rows" : "differ");
}

std::u16string AsciiLower(std::u16string text) {
  for (char16_t& unit : text) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + (u'a' - u'A'));
  }
  return text;
}

// Copies the error log to stderr; the number of its entries.
int CopyLog(const std::string& path) {
  std::ifstream in(path);
  int entries = 0;
  for (std::string line; std::getline(in, line);) {
    entries += line.find("[FATAL]") != std::string::npos;
    if (!line.empty()) std::fprintf(stderr, "log: %s\n", line.c_str());
  }
  return entries;
}

std::string LoadAverage() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) < 1) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %.1f %.1f", load[0], load[1], load[2]);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--open-child") return RunOpenChild(argc, argv);
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: %s [--rows N] [--small N] [--lookups N] [--runs N] [--seed N]"
                 " [--anchor expert|prior]\n",
                 argv[0]);
    return 2;
  }
  const std::string work = bench::MakeWorkFolder("", "tables_bench");
  if (work.empty()) {
    std::perror("mkdtemp");
    return 1;
  }
  // The engine's own messages go to a log in the run's folder; the summary counts its lines.
  const std::string logPath = work + "/errors.log";
  CErrorLog::GetInstance()->Open(CString::FromUtf8(logPath), CErrorLog::kFatal);
  std::printf("summary\tmachine\t%u cores\tload average at start %s\n", std::thread::hardware_concurrency(),
              LoadAverage().c_str());

  const CBookData data(options.rows, options.seed);
  const CString schemePath = CString::FromUtf8(work + "/c_pmwt.xml");
  if (!WriteUnicodeTextFile(schemePath, data.SchemeXml(), 0) ||
      !CClassifySchemeRegistry::GetInstance()->LoadScheme(u"PMWT", schemePath)) {
    std::fprintf(stderr, "cannot write or load the scheme %s\n", schemePath.ToUtf8().c_str());
    return 1;
  }
  const bool expert = options.anchor == CSqliteBooks::Form::kExpert;
  std::printf("summary\tanchor\tsqlite %s\t%s\t%s\n", sqlite3_libversion(),
              expert ? "expert: indexes made after the bulk load in its transaction, class as pre-order id, id range"
                     : "prior: indexes made before the bulk load, class as path text, prefix range",
              CSqliteBooks::Settings());
  std::printf("summary\tdata\t%d rows\t%zu classes\tseed %u\n", options.rows, data.Classes().size(), options.seed);

  // Bulk loads: ascending keys into a database that is dropped again, then the shuffled order
  // into the one the later steps use.
  const struct {
    const char* name;
    bool shuffled;
  } loads[] = {{"ascending keys", false}, {"random keys", true}};
  EnginePair engines;
  for (const auto& load : loads) {
    std::vector<int> order(static_cast<size_t>(options.rows));
    std::iota(order.begin(), order.end(), 0);
    if (load.shuffled) order = ShuffledOrder(options.rows, options.seed);
    std::filesystem::remove_all(work + "/full");
    engines = MakeEngines(work + "/full", data, options.anchor);
    const std::vector<const BookRow*> rows = RowsInOrder(data, order);
    std::fprintf(stderr, "bulk load, %s\n", load.name);
    const double table = Load(*engines.table, rows);
    const double sqlite = Load(*engines.sqlite, rows);
    if (table < 0 || sqlite < 0) {
      std::fprintf(stderr, "the bulk load failed\n");
      CopyLog(logPath);
      return 1;
    }
    const double ratio = sqlite / table;
    std::printf("summary\tbulk load\t%s\t%d rows\ttable %.2f s\tsqlite %.2f s\tsqlite/table %.2f\ttarget 1: %s\n",
                load.name, options.rows, table, sqlite, ratio, Verdict(ratio, 1));
    std::printf("summary\tfiles\t%s\ttable %.1f MB\tsqlite %.1f MB\n", load.name,
                static_cast<double>(FolderBytes(engines.tableFolder)) / 1e6,
                static_cast<double>(FolderBytes(engines.sqliteFolder)) / 1e6);
    std::fflush(stdout);
  }
  if (!engines.table->Open() || !engines.sqlite->Open()) {
    std::fprintf(stderr, "cannot open the loaded databases\n");
    return 1;
  }

  // The queries, made from their own seed.
  CSeededRandom random(options.seed ^ 0xA5A5A5A5u);
  std::vector<int32_t> keys;
  std::vector<std::u16string> dois;
  std::vector<std::string> doisUtf8;
  for (int q = 0; q < options.lookups; ++q) {
    const bool missing = random.Below(10) == 0;
    const int32_t key = missing ? data.MissingKey(random.Next()) : data.Rows()[random.Below(options.rows)].key;
    keys.push_back(key);
    dois.push_back(AsciiLower(CBookData::DoiOf(missing ? data.MissingKey(random.Next()) : key)));
    doisUtf8.push_back(CString(dois.back()).ToUtf8());
  }
  std::vector<std::pair<int32_t, int32_t>> years;
  for (int q = 0; q < options.lookups / 10; ++q) {
    const int32_t first = 618 + static_cast<int32_t>(random.Below(1294));
    years.emplace_back(first, first + static_cast<int32_t>(random.Below(10)));
  }
  std::vector<const BookClass*> classes;
  for (const BookClass& bookClass : data.Classes()) {
    if (bookClass.depth == 1 && !bookClass.path.empty()) classes.push_back(&bookClass);
  }
  while (classes.size() < 50) {
    const BookClass& bookClass = data.Classes()[random.Below(static_cast<uint32_t>(data.Classes().size()) - 1)];
    if (bookClass.depth > 1) classes.push_back(&bookClass);
  }

  Compare(
      engines, "key lookup", options.lookups, [&](CBookEngine& e, int q) { return e.FindKey(keys[q]); }, 1);
  Compare(
      engines, "DOI lookup", options.lookups, [&](CBookEngine& e, int q) { return e.FindDoi(dois[q], doisUtf8[q]); },
      1);
  Compare(
      engines, "year range", static_cast<int>(years.size()),
      [&](CBookEngine& e, int q) { return e.FindYears(years[q].first, years[q].second); }, 1);
  Compare(
      engines, "class filter", static_cast<int>(classes.size()),
      [&](CBookEngine& e, int q) { return e.FilterClass(*classes[q]); }, 2);
  Compare(
      engines, "class count", options.runs, [&](CBookEngine& e, int) { return e.CountClasses(); }, 2, true);
  Compare(
      "class count, SQLite's kept by triggers", options.runs, [&](int) { return engines.table->CountClasses(); },
      [&](int) { return engines.sqlite->CountClassesKept(); }, 2, true);
  engines.table->Close();
  engines.sqlite->Close();

  // Opens, at the full size and at the small one, in fresh processes.
  EnginePair smallEngines = MakeEngines(work + "/small", data, options.anchor);
  const std::vector<const BookRow*> smallRows = RowsInOrder(data, ShuffledOrder(options.small, options.seed + 1));
  if (Load(*smallEngines.table, smallRows) < 0 || Load(*smallEngines.sqlite, smallRows) < 0) {
    std::fprintf(stderr, "cannot load the small databases\n");
    return 1;
  }
  const std::string scheme = schemePath.ToUtf8();
  for (const bool evict : {false, true}) {
    const OpenTimes full = CompareOpen(engines, options.rows, evict, options.runs, data.Rows()[0].key, scheme);
    const OpenTimes small = CompareOpen(smallEngines, options.small, evict, options.runs, smallRows[0]->key, scheme);
    PrintOpenGrowth(evict ? "files evicted" : "files cached", options.small, options.rows, small, full);
  }

  // New rows and a flush, at both sizes.
  std::fprintf(stderr, "add + flush\n");
  std::vector<BookRow> extra;
  for (int i = 0; i < options.runs * kNewRows; ++i) extra.push_back(data.ExtraRow(i));
  AddTimes fullAdd;
  AddTimes smallAdd;
  if (!AddAndFlush(engines, extra, options.runs, &fullAdd) ||
      !AddAndFlush(smallEngines, extra, options.runs, &smallAdd)) {
    std::fprintf(stderr, "the add + flush failed\n");
    return 1;
  }
  PrintAdd(options.small, smallAdd);
  PrintAdd(options.rows, fullAdd);
  std::printf(
      "summary\tadd + flush growth\t%d to %d rows\ttable %.2f to %.2f MB written (%.1fx), %.2f to %.2f ms"
      "\tsqlite %.2f to %.2f MB written (%.1fx), %.2f to %.2f ms\n",
      options.small, options.rows, smallAdd.writtenMb[0], fullAdd.writtenMb[0],
      fullAdd.writtenMb[0] / std::max(smallAdd.writtenMb[0], 1e-9), smallAdd.addMs[0] + smallAdd.flushMs[0],
      fullAdd.addMs[0] + fullAdd.flushMs[0], smallAdd.writtenMb[1], fullAdd.writtenMb[1],
      fullAdd.writtenMb[1] / std::max(smallAdd.writtenMb[1], 1e-9), smallAdd.addMs[1] + smallAdd.flushMs[1],
      fullAdd.addMs[1] + fullAdd.flushMs[1]);
  smallEngines = EnginePair();
  std::printf("summary\tmachine\tload average at end %s\n", LoadAverage().c_str());
  std::printf("summary\terror log\t%d entries\n", CopyLog(logPath));
  engines = EnginePair();
  std::filesystem::remove_all(work);
  return 0;
}
