/*
 * Loads documents into one FTS5 table and answers queries from it. Build opens the database, sets
 * it up, inserts in one transaction and prepares m_select last. Search translates each query with
 * ToFts5Match and binds the result to that statement, so it needs a Build that succeeded.
 */
#include "bench/fulltext/fts5_search.h"

#include <cstdio>
#include <string>

#include "bench/sqlite_exec.h"
#include "platform/utf.h"

CFts5Search::~CFts5Search() {
  // sqlite3_close refuses a connection that still has unfinalized statements, so m_select goes
  // first; both calls accept null, as when Build never ran.
  sqlite3_finalize(m_select);
  sqlite3_close(m_db);
}

bool CFts5Search::Build(const std::vector<std::u16string>& documents) {
  if (sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: cannot create %s\n", m_path.c_str());
    return false;
  }
  // Contentless, the pending terms in a 256 MiB hash, so that the load writes few large segments,
  // merged into one at the end unless the table is only loaded.
  const std::string table = std::string("CREATE VIRTUAL TABLE docs USING fts5(body, content=''") +
                            (m_form == Fts5Form::kTrigram ? ", tokenize='trigram'" : "") +
                            (m_build == Fts5Build::kLoadOnly ? ", columnsize=0)" : ")");
  if (!bench::ExecuteSql(m_db,
                         "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144;"
                         "PRAGMA mmap_size=4294967296") ||
      !bench::ExecuteSql(m_db, table.c_str()) ||
      !bench::ExecuteSql(m_db,
                         "INSERT INTO docs(docs, rank) VALUES('pgsz', 4050);"
                         "INSERT INTO docs(docs, rank) VALUES('automerge', 0);"
                         "INSERT INTO docs(docs, rank) VALUES('crisismerge', 64);"
                         "INSERT INTO docs(docs, rank) VALUES('hashsize', 268435456)") ||
      !bench::ExecuteSql(m_db, "BEGIN")) {
    return false;
  }
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(m_db, "INSERT INTO docs(rowid, body) VALUES(?1, ?2)", -1, &insert, nullptr) != SQLITE_OK) {
    return false;
  }
  bool ok = true;
  for (size_t i = 0; i < documents.size() && ok; ++i) {
    const std::string body =
        orvi::Utf16ToUtf8(m_form == Fts5Form::kPerCharacter ? SpacedCharacters(documents[i]) : documents[i]);
    // The rowid is the document's position in documents, counted from 0, and is what m_select
    // later returns.
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i));
    sqlite3_bind_text(insert, 2, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
    ok = sqlite3_step(insert) == SQLITE_DONE;
    // New values can be bound for the next document only once the statement is reset.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  if (!ok) std::fprintf(stderr, "sqlite: insert: %s\n", sqlite3_errmsg(m_db));
  // The first step that fails skips the rest and leaves m_select null.
  return ok && bench::ExecuteSql(m_db, "COMMIT") &&
         (m_build == Fts5Build::kLoadOnly || bench::ExecuteSql(m_db, "INSERT INTO docs(docs) VALUES('optimize')")) &&
         sqlite3_prepare_v2(m_db, "SELECT rowid FROM docs WHERE docs MATCH ?1 ORDER BY rowid", -1, &m_select,
                            nullptr) == SQLITE_OK;
}

std::optional<std::vector<int32_t>> CFts5Search::Search(std::u16string_view query) {
  const std::optional<std::string> match = ToFts5Match(query, m_form);
  if (!match) return std::nullopt;
  // match is local to this call, so SQLite takes its own copy of the text.
  sqlite3_bind_text(m_select, 1, match->data(), static_cast<int>(match->size()), SQLITE_TRANSIENT);
  return bench::StepRowids(m_select);
}

int64_t CFts5Search::IndexBytes() const { return bench::DatabaseBytes(m_path); }
