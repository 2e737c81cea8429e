#include "bench/fulltext/term_growth.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "bench/latency.h"
#include "storage/fulltext/query_parser.h"

namespace {

// The query language's operator and option characters: a term holds none of them.
constexpr std::u16string_view kOperators = u" %()*+-|\\\u226E\u226F";

// The first length characters of the documents run together, punctuation and all, less the
// operator characters; shorter when the corpus is.
std::u16string TextTerm(const std::vector<std::u16string>& documents, int64_t length) {
  std::u16string term;
  for (const std::u16string& document : documents) {
    for (char16_t unit : document) {
      if (static_cast<int64_t>(term.size()) >= length) return term;
      if (kOperators.find(unit) == std::u16string_view::npos) term += unit;
    }
  }
  return term;
}

// The most frequent unit of the documents that is no operator character.
char16_t MostFrequentUnit(const std::vector<std::u16string>& documents) {
  std::unordered_map<char16_t, int64_t> counts;
  for (const std::u16string& document : documents) {
    for (char16_t unit : document) {
      if (kOperators.find(unit) == std::u16string_view::npos) ++counts[unit];
    }
  }
  const auto most =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return most == counts.end() ? u'A' : most->first;
}

// The growth of the median per tenfold length: the worst of one step, and the mean over the
// whole range (the last median over the first, to the power one over the steps), which a busy
// machine's noise in one step moves less. 0 with fewer than two rows.
struct CGrowth {
  double worstStep = 0;
  double meanStep = 0;
};

// Times the terms of one kind, longer ten times each; prints their rows and gives the growth of
// those answered. A term the index refuses (longer than a query may be) is timed as well, its
// row saying so.
template <class MakeTerm>
CGrowth TimeKind(CSearchMethod* index, const char* kind, int64_t longest, int runs, const MakeTerm& makeTerm) {
  double first = 0;
  double before = 0;
  int steps = 0;
  CGrowth growthOf;
  for (int64_t length = 1000; length <= longest; length *= 10) {
    const std::u16string term = makeTerm(length);
    if (static_cast<int64_t>(term.size()) < length) break;  // the corpus is shorter
    const auto found = index->Search(term);
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
      const auto start = std::chrono::steady_clock::now();
      index->Search(term);
      ms.push_back(bench::SecondsSince(start) * 1000);
    }
    if (!found) {
      std::printf("%s\t%lld\trefused\t%s\t-\n", kind, static_cast<long long>(length), bench::Cell(ms).c_str());
      continue;
    }
    const double median = bench::Percentile(ms, 0.5);
    char growth[32] = "-";
    if (before > 0) {
      std::snprintf(growth, sizeof growth, "%.2f", median / before);
      growthOf.worstStep = std::max(growthOf.worstStep, median / before);
      growthOf.meanStep = std::pow(median / first, 1.0 / ++steps);
    } else {
      first = median;
    }
    std::printf("%s\t%lld\t%zu\t%s\t%s\n", kind, static_cast<long long>(length), found->size(), bench::Cell(ms).c_str(),
                growth);
    std::fflush(stdout);
    before = median;
  }
  return growthOf;
}

}  // namespace

int RunTermGrowth(CSearchMethod* index, const std::vector<std::u16string>& documents, int64_t longest, int runs) {
  std::printf("term\tcharacters\tdocuments\tindex ms median/p99\tgrowth over the length before\n");
  const std::string loadBefore = bench::LoadAverage();
  const CGrowth text =
      TimeKind(index, "text", longest, runs, [&](int64_t length) { return TextTerm(documents, length); });
  const char16_t frequent = MostFrequentUnit(documents);
  const CGrowth repeated = TimeKind(index, "repeated", longest, runs, [&](int64_t length) {
    return std::u16string(static_cast<size_t>(length), frequent);
  });
  std::printf("\nsummary\tload\tbefore the terms %s\tafter %s\n", loadBefore.c_str(), bench::LoadAverage().c_str());
  std::printf(
      "summary\tterm growth\ttime growth per tenfold length, worst step\t%.2f\tmean over the range\t%.2f"
      "\t(linear: 10)\n",
      std::max(text.worstStep, repeated.worstStep), std::max(text.meanStep, repeated.meanStep));
  std::printf("summary\tterm bound\tqueries of more than %d characters are refused\n", kMaxQueryCharacters);
  return 0;
}
