// SQLite FTS5 as a search method of fulltext_bench: one contentless table in a database file of its
// own, built in one transaction with a large pending-data hash and (kMerged) merged afterwards,
// asked through one prepared statement.
#pragma once

#include <sqlite3.h>

#include <string>

#include "bench/fulltext/fts5_query.h"
#include "bench/fulltext/search_method.h"

// How the table is built: kMerged keeps the column sizes and merges the segments into one after the
// load (optimize), for the fastest queries; kLoadOnly keeps no column sizes (columnsize=0: no
// query here ranks) and leaves the segments as loaded, the fastest load.
enum class Fts5Build { kMerged, kLoadOnly };

class CFts5Search final : public CSearchMethod {
 public:
  // The table will live in the database file at path, which must not exist yet.
  CFts5Search(Fts5Form form, std::string path, Fts5Build build = Fts5Build::kMerged)
      : m_form(form), m_build(build), m_path(std::move(path)) {}
  ~CFts5Search() override;

  // False, with the reason on stderr, when SQLite refuses a step.
  bool Build(const std::vector<std::u16string>& documents) override;
  // nullopt for a query ToFts5Match cannot translate, or that SQLite refuses.
  std::optional<std::vector<int32_t>> Search(std::u16string_view query) override;
  // The database file's size.
  int64_t IndexBytes() const override;

 private:
  Fts5Form m_form;
  Fts5Build m_build;
  std::string m_path;
  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_select = nullptr;
};
