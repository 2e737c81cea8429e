#include "bench/fulltext/scan_search.h"

#include "common/char_variant_map.h"

bool CScanSearch::Build(const std::vector<std::u16string>& documents) {
  // The table the index's term source reads, so that both follow the same variants.
  const CCharVariantMap* variants = CCharVariantMap::GetInstance(CCharVariantMap::kVariantFile);
  m_evaluator = std::make_unique<orvi::test::CNaiveQueryEvaluator>(
      documents, [variants](int code, int mask) { return variants->GetVariants(code, mask); });
  return true;
}

std::optional<std::vector<int32_t>> CScanSearch::Search(std::u16string_view query) {
  orvi::test::NaiveAnswer answer = m_evaluator->Evaluate(query);
  if (answer.outcome == orvi::test::NaiveOutcome::kCannotEvaluate) return std::nullopt;
  return std::move(answer.documents);
}
