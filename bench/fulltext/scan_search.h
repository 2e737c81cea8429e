// The linear scan of fulltext_bench: the brute-force evaluator of the tests, run over the whole
// corpus for every query, with the process's character-variant table.
#pragma once

#include <memory>

#include "bench/fulltext/search_method.h"
#include "tests/support/naive_query_evaluator.h"

class CScanSearch final : public CSearchMethod {
 public:
  // Keeps the documents' characters; true.
  bool Build(const std::vector<std::u16string>& documents) override;
  // nullopt for what the evaluator cannot evaluate (fuzzy segments, for instance); an empty list
  // for a query that does not parse, as the index answers it.
  std::optional<std::vector<int32_t>> Search(std::u16string_view query) override;
  int64_t IndexBytes() const override { return -1; }

 private:
  std::unique_ptr<orvi::test::CNaiveQueryEvaluator> m_evaluator;
};
