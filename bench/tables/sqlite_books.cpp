/*
 * Runs the book table in SQLite through prepared statements, nearly all made in Open, which each
 * query binds, steps and resets. Create makes the file and the schema and ends in Open; Add then
 * inserts inside a transaction that Flush commits, building the indexes first when the table does
 * not have them yet. Close flushes, finalizes and disconnects. m_form decides how the class is
 * stored, and with it the schema, the text of the class query, what is bound to it and how Counts
 * reads a group. A query needs a successful Create or Open before it.
 */
#include "bench/tables/sqlite_books.h"

#include <cstdio>
#include <filesystem>

#include "bench/sqlite_exec.h"

namespace {

// NOCASE on the doi column carries over to its index and to the = in the lookup, while classify
// keeps the default binary order that the prefix range in FilterClass depends on.
constexpr const char* kPriorSchema =
    "CREATE TABLE books(row INTEGER PRIMARY KEY, bookId INTEGER NOT NULL, doi TEXT COLLATE NOCASE,"
    " year INTEGER NOT NULL, classify TEXT, title TEXT);";
constexpr const char* kExpertSchema =
    "CREATE TABLE books(row INTEGER PRIMARY KEY, bookId INTEGER NOT NULL, doi TEXT COLLATE NOCASE,"
    " year INTEGER NOT NULL, classify INTEGER NOT NULL, title TEXT);";
// The count of rows per class, filled from the rows there are and kept by triggers from then on.
constexpr const char* kIndexes =
    "CREATE INDEX books_bookId ON books(bookId);"
    "CREATE INDEX books_doi ON books(doi);"
    "CREATE INDEX books_year ON books(year);"
    "CREATE INDEX books_classify ON books(classify);"
    "CREATE TABLE class_counts(classify PRIMARY KEY, n INTEGER NOT NULL);"
    "INSERT INTO class_counts SELECT classify, count(*) FROM books GROUP BY classify;"
    "CREATE TRIGGER books_counted AFTER INSERT ON books BEGIN"
    " INSERT INTO class_counts VALUES(new.classify, 1) ON CONFLICT(classify) DO UPDATE SET n = n + 1; END;"
    "CREATE TRIGGER books_uncounted AFTER DELETE ON books BEGIN"
    " UPDATE class_counts SET n = n - 1 WHERE classify = old.classify; END;";
// One reader and writer: a rollback journal and the lock kept from the first statement to the
// close, so no statement takes and drops a file lock.
constexpr const char* kSettings =
    "PRAGMA journal_mode=DELETE; PRAGMA locking_mode=EXCLUSIVE; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144;"
    " PRAGMA mmap_size=1073741824; PRAGMA temp_store=MEMORY";

// SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the text must live until the
// statement has been stepped. Add, FindDoi and FilterClass step before their texts go away, and
// bind again before the next step.
void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

}  // namespace

const char* CSqliteBooks::Settings() { return kSettings; }

CSqliteBooks::CSqliteBooks(std::string path, const CBookData& data, Form form)
    : m_path(std::move(path)), m_data(data), m_form(form), m_highestId(data.HighestId()) {
  for (const BookClass& bookClass : data.Classes()) m_classIds[bookClass.pathUtf8] = bookClass.id;
  // The classes come in depth-first order with ascending ids: a class's subtree is the run of
  // classes after it that lie deeper.
  const std::vector<BookClass>& classes = data.Classes();
  // Indexed by node id, not by position in the list; an id without a class keeps 0.
  m_lastBelow.assign(static_cast<size_t>(m_highestId) + 1, 0);
  for (size_t c = 0; c < classes.size(); ++c) {
    // With depths 1, 2, 3, 2, 1 and ids 1 to 5, the first class runs on to id 4 and the second to
    // id 3; a class with nothing below it ends at its own id.
    size_t last = c;
    while (last + 1 < classes.size() && classes[last + 1].depth > classes[c].depth) ++last;
    m_lastBelow[static_cast<size_t>(classes[c].id)] = classes[last].id;
  }
}

bool CSqliteBooks::Connect(int flags) {
  Close();
  if (sqlite3_open_v2(m_path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: cannot open %s\n", m_path.c_str());
    return false;
  }
  // Settings such as cache_size and synchronous last only as long as the connection, so they are
  // applied at every connect.
  return bench::ExecuteSql(m_db, kSettings);
}

bool CSqliteBooks::Create() {
  Close();
  // A journal left beside a deleted database could be rolled back into the new file of the same
  // name.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(m_path + suffix);
  if (!Connect(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) return false;
  const bool prior = m_form == Form::kPrior;
  if (!bench::ExecuteSql(m_db, prior ? kPriorSchema : kExpertSchema) || (prior && !bench::ExecuteSql(m_db, kIndexes))) {
    return false;
  }
  const bool opened = Open();
  // Open sets m_indexesMade to true, so this has to follow it; in the other order an expert table
  // would reach its first Flush marked as indexed and go without its indexes.
  m_indexesMade = prior;
  return opened;
}

bool CSqliteBooks::MakeIndexes() {
  // The SQL has no IF NOT EXISTS, so a second run on the same database would fail.
  if (m_indexesMade) return true;
  m_indexesMade = bench::ExecuteSql(m_db, kIndexes);
  return m_indexesMade;
}

bool CSqliteBooks::Open() {
  if (m_insert) return true;  // prepared already: preparing again would leak the statements
  if (!m_db && !Connect(SQLITE_OPEN_READWRITE)) return false;
  m_indexesMade = true;  // a database on disk has them: its first Flush made them
  const bool prior = m_form == Form::kPrior;
  const struct {
    const char* sql;
    sqlite3_stmt** statement;
  } statements[] = {
      {"INSERT INTO books(row, bookId, doi, year, classify, title) VALUES(?1, ?2, ?3, ?4, ?5, ?6)", &m_insert},
      {"SELECT row FROM books WHERE bookId = ?1", &m_byKey},
      {"SELECT row FROM books WHERE doi = ?1", &m_byDoi},
      {"SELECT row FROM books WHERE year BETWEEN ?1 AND ?2", &m_byYears},
      {prior ? "SELECT row FROM books WHERE classify = ?1 OR (classify >= ?2 AND classify < ?3)"
             : "SELECT row FROM books WHERE classify BETWEEN ?1 AND ?2",
       &m_byClass},
      {"SELECT classify, count(*) FROM books GROUP BY classify", &m_classCounts},
  };
  for (const auto& statement : statements) {
    if (sqlite3_prepare_v2(m_db, statement.sql, -1, statement.statement, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s: %s\n", statement.sql, sqlite3_errmsg(m_db));
      return false;
    }
  }
  sqlite3_stmt* next = nullptr;
  // Rows 0 to 99 give 100; in an empty table max(row) is NULL and coalesce turns the sum into 0.
  const bool counted = sqlite3_prepare_v2(m_db, "SELECT coalesce(max(row) + 1, 0) FROM books", -1, &next, nullptr) ==
                           SQLITE_OK &&
                       sqlite3_step(next) == SQLITE_ROW;
  m_nextRow = counted ? sqlite3_column_int(next, 0) : 0;
  sqlite3_finalize(next);
  return counted;
}

void CSqliteBooks::Close() {
  if (!m_db) return;
  Flush();
  for (sqlite3_stmt** statement :
       {&m_insert, &m_byKey, &m_byDoi, &m_byYears, &m_byClass, &m_classCounts, &m_keptCounts}) {
    // sqlite3_close fails while statements are left, and a null m_insert is what lets the next
    // Open prepare again.
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  sqlite3_close(m_db);
  m_db = nullptr;
}

bool CSqliteBooks::Add(std::span<const BookRow* const> rows) {
  if (!m_inTransaction && !bench::ExecuteSql(m_db, "BEGIN")) return false;
  m_inTransaction = true;
  for (const BookRow* row : rows) {
    const BookClass& bookClass = m_data.Classes()[static_cast<size_t>(row->classIndex)];
    // The number is bound explicitly because SQLite would start an automatic one at 1, not 0.
    sqlite3_bind_int(m_insert, 1, m_nextRow);
    sqlite3_bind_int(m_insert, 2, row->key);
    BindText(m_insert, 3, row->doiUtf8);
    sqlite3_bind_int(m_insert, 4, row->year);
    if (m_form == Form::kPrior) {
      BindText(m_insert, 5, bookClass.pathUtf8);
    } else {
      sqlite3_bind_int(m_insert, 5, bookClass.id);
    }
    BindText(m_insert, 6, row->titleUtf8);
    const bool added = sqlite3_step(m_insert) == SQLITE_DONE;
    sqlite3_reset(m_insert);
    if (!added) {
      std::fprintf(stderr, "sqlite: insert: %s\n", sqlite3_errmsg(m_db));
      return false;
    }
    ++m_nextRow;
  }
  return true;
}

bool CSqliteBooks::Flush() {
  if (!m_inTransaction) return true;
  m_inTransaction = false;
  // A new table's indexes are made over its loaded rows, in the transaction that loaded them.
  return MakeIndexes() && bench::ExecuteSql(m_db, "COMMIT");
}

std::vector<int32_t> CSqliteBooks::Rows(sqlite3_stmt* statement) {
  std::vector<int32_t> rows;
  while (sqlite3_step(statement) == SQLITE_ROW) rows.push_back(sqlite3_column_int(statement, 0));
  // Until the reset the statement counts as running, and its parameters could not be bound for the
  // next query.
  sqlite3_reset(statement);
  return rows;
}

std::vector<int32_t> CSqliteBooks::FindKey(int32_t key) {
  sqlite3_bind_int(m_byKey, 1, key);
  return Rows(m_byKey);
}

std::vector<int32_t> CSqliteBooks::FindDoi(std::u16string_view, std::string_view doiUtf8) {
  BindText(m_byDoi, 1, doiUtf8);
  return Rows(m_byDoi);
}

std::vector<int32_t> CSqliteBooks::FindYears(int32_t first, int32_t last) {
  sqlite3_bind_int(m_byYears, 1, first);
  sqlite3_bind_int(m_byYears, 2, last);
  return Rows(m_byYears);
}

// Expert: the id range of the class's subtree. Prior: the class itself, and the paths below
// it: those that begin with its path and "/", which in binary order lie from path + "/" up to
// path + "0" ("0" follows "/").
std::vector<int32_t> CSqliteBooks::FilterClass(const BookClass& bookClass) {
  if (m_form == Form::kExpert) {
    sqlite3_bind_int(m_byClass, 1, bookClass.id);
    sqlite3_bind_int(m_byClass, 2, m_lastBelow[static_cast<size_t>(bookClass.id)]);
    return Rows(m_byClass);
  }
  // For the path "A/B" the range runs from "A/B/" up to "A/B0": "A/B/C" is inside, while "A/BC"
  // sorts after it and stays out.
  const std::string below = bookClass.pathUtf8 + "/";
  const std::string after = bookClass.pathUtf8 + "0";
  BindText(m_byClass, 1, bookClass.pathUtf8);
  BindText(m_byClass, 2, below);
  BindText(m_byClass, 3, after);
  return Rows(m_byClass);
}

std::vector<int32_t> CSqliteBooks::CountClasses() { return Counts(m_classCounts); }

std::vector<int32_t> CSqliteBooks::CountClassesKept() {
  // Prepared at its first use: a new table gets its count table with the indexes, at the first Flush.
  if (!m_keptCounts &&
      sqlite3_prepare_v2(m_db, "SELECT classify, n FROM class_counts", -1, &m_keptCounts, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: the count table: %s\n", sqlite3_errmsg(m_db));
    return {};
  }
  return Counts(m_keptCounts);
}

std::vector<int32_t> CSqliteBooks::Counts(sqlite3_stmt* statement) {
  std::vector<int32_t> counts(static_cast<size_t>(m_highestId) + 1);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    if (m_form == Form::kExpert) {
      const int id = sqlite3_column_int(statement, 0);
      // Ids outside the vector are passed over instead of writing beyond its ends.
      if (id >= 0 && id <= m_highestId) counts[static_cast<size_t>(id)] += sqlite3_column_int(statement, 1);
      continue;
    }
    const unsigned char* text = sqlite3_column_text(statement, 0);
    // The column text is null for a NULL class, and a std::string cannot be made from a null
    // pointer, so such a group is looked up under the empty path.
    const auto id = m_classIds.find(text ? reinterpret_cast<const char*>(text) : "");
    if (id != m_classIds.end()) counts[static_cast<size_t>(id->second)] += sqlite3_column_int(statement, 1);
  }
  sqlite3_reset(statement);
  return counts;
}
