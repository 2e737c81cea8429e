// SQLite FTS5 as a specialist would answer the query language with it, over the characters the
// index indexes (indexed_text.h: the text of tags left out) folded to the default variant groups,
// in contentless tables: a trigram table (full detail) for terms of three characters and more, a
// table of every character and every pair of neighbours as tokens (no detail) for shorter ones,
// and the same tokens with their positions (full detail) for the distances with a shorter term.
// Operators between terms of one table go into its MATCH; the sorted row lists of different
// tables are merged here rather than through SQL's compound selects and their temporary trees. A
// distance is a NEAR that an auxiliary function then holds to the query language's order and
// number of characters between. One connection in the exclusive locking mode (one reader: no
// file lock taken and dropped per query). Built in one transaction with a large pending-data
// hash and merged once.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "bench/fulltext/search_method.h"
#include "bench/fulltext/variant_folding.h"

struct CExpertPlan;

class CFts5ExpertSearch final : public CSearchMethod {
 public:
  // The tables will live in the database file at path, which must not exist yet; the variant
  // file must be loaded before.
  explicit CFts5ExpertSearch(std::string path);
  ~CFts5ExpertSearch() override;

  // False, with the reason on stderr, when SQLite refuses a step.
  bool Build(const std::vector<std::u16string>& documents) override;
  // nullopt for a query outside the subset (options, any characters, chained distances), or that
  // SQLite refuses. Each query's statements are prepared once and kept.
  std::optional<std::vector<int32_t>> Search(std::u16string_view query) override;
  // The database file's size.
  int64_t IndexBytes() const override;

 private:
  std::string m_path;
  CVariantFolding m_folding;
  sqlite3* m_db = nullptr;
  std::unordered_map<std::u16string, std::shared_ptr<CExpertPlan>> m_plans;
};
