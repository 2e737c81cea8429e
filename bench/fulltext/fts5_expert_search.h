// SQLite FTS5 as a specialist would answer the query language with it: a trigram table (full
// detail) for terms of three characters and more, a table of every character and every pair of
// neighbours as tokens (no detail) for shorter ones, both contentless, over the text folded to the
// default variant groups; distances as NEAR; terms of both tables joined by SQL's INTERSECT, UNION
// and EXCEPT. Built in one transaction with a large pending-data hash and merged once.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <unordered_map>

#include "bench/fulltext/search_method.h"
#include "bench/fulltext/variant_folding.h"

class CFts5ExpertSearch final : public CSearchMethod {
 public:
  // The tables will live in the database file at path, which must not exist yet; the variant
  // file must be loaded before.
  explicit CFts5ExpertSearch(std::string path) : m_path(std::move(path)) {}
  ~CFts5ExpertSearch() override;

  // False, with the reason on stderr, when SQLite refuses a step.
  bool Build(const std::vector<std::u16string>& documents) override;
  // nullopt for a query outside the subset (options, any characters, a distance whose terms are
  // not both of three characters or more, chained distances), or that SQLite refuses. Each query's
  // statement is prepared once and kept.
  std::optional<std::vector<int32_t>> Search(std::u16string_view query) override;
  // The database file's size.
  int64_t IndexBytes() const override;

  // The SELECT that answers the query, nullopt as for Search. Pure.
  std::optional<std::string> ToSql(std::u16string_view query) const;

 private:
  std::string m_path;
  CVariantFolding m_folding;
  sqlite3* m_db = nullptr;
  std::unordered_map<std::u16string, sqlite3_stmt*> m_statements;
};
