#include "bench/fulltext/growth.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "bench/fulltext/answer.h"
#include "bench/fulltext/index_search.h"
#include "bench/latency.h"
#include "platform/utf.h"

namespace {

struct Built {
  std::unique_ptr<CSearchMethod> index;
  double seconds = 0;
};

Built BuildIndex(const std::vector<std::u16string>& documents, const std::string& folder) {
  std::filesystem::create_directory(folder);
  Built built{MakeIndexSearch(folder)};
  const auto start = std::chrono::steady_clock::now();
  if (built.index && !built.index->Build(documents)) built.index.reset();
  built.seconds = bench::SecondsSince(start);
  return built;
}

// True when the documents found in factor copies are those found in one, in every copy.
bool FoundInEveryCopy(const std::vector<int32_t>& one, const std::vector<int32_t>& copies, int32_t perCopy,
                      int factor) {
  if (copies.size() != one.size() * static_cast<size_t>(factor)) return false;
  for (size_t i = 0; i < copies.size(); ++i) {
    const int32_t copy = static_cast<int32_t>(i / one.size());
    if (copies[i] != one[i % one.size()] + copy * perCopy) return false;
  }
  return true;
}

void PrintBuild(const char* name, const Built& built, int64_t bytes, int64_t characters) {
  std::printf("summary\tbuild\t%s\t%.3f s\t%.2f MB/s\t%.3f index bytes per character\n", name, built.seconds,
              static_cast<double>(bytes) / 1e6 / built.seconds,
              static_cast<double>(built.index->IndexBytes()) / static_cast<double>(std::max<int64_t>(characters, 1)));
}

}  // namespace

int RunGrowth(std::vector<std::u16string>* documents, int64_t corpusBytes, int64_t characters,
              const std::vector<std::u16string>& queries, int factor, int runs, Caches caches,
              const std::string& workFolder) {
  const int32_t perCopy = static_cast<int32_t>(documents->size());
  const Built one = BuildIndex(*documents, workFolder + "/index_1x");
  std::fprintf(stderr, "index over 1 copy built in %.1f s\n", one.seconds);
  documents->reserve(documents->size() * static_cast<size_t>(factor));
  for (int copy = 1; copy < factor; ++copy) {
    for (int32_t i = 0; i < perCopy; ++i) documents->push_back((*documents)[static_cast<size_t>(i)]);
  }
  const Built many = BuildIndex(*documents, workFolder + "/index_" + std::to_string(factor) + "x");
  std::fprintf(stderr, "index over %d copies built in %.1f s\n", factor, many.seconds);
  documents->clear();
  if (!one.index || !many.index) {
    std::fprintf(stderr, "the index could not be built\n");
    return 1;
  }

  std::printf("query\tindex 1x\tindex %dx\tdocument growth\tindex 1x ms median/p99\tindex %dx ms median/p99\t"
              "time growth\ttime over document growth\n",
              factor, factor);
  const std::string loadBefore = bench::LoadAverage();
  std::vector<double> overDocuments;
  std::string worstQuery;
  double worst = 0;
  int agreeing = 0;
  for (const std::u16string& query : queries) {
    const std::vector<Answer> answers = AskEach({one.index.get(), many.index.get()}, query, runs, caches);
    const Answer& small = answers[0];
    const Answer& large = answers[1];
    const std::string text = orvi::Utf16ToUtf8(query);
    if (!small.documents || !large.documents) continue;  // the index answers every query
    agreeing += FoundInEveryCopy(*small.documents, *large.documents, perCopy, factor);
    std::printf("%s\t%s\t%s", text.c_str(), DocumentsCell(small.documents).c_str(),
                DocumentsCell(large.documents).c_str());
    if (small.documents->empty() || small.medianMs <= 0) {
      std::printf("\t-\t%s\t%s\t-\t-\n", Milliseconds(small).c_str(), Milliseconds(large).c_str());
      continue;
    }
    const double documentGrowth =
        static_cast<double>(large.documents->size()) / static_cast<double>(small.documents->size());
    const double timeGrowth = large.medianMs / small.medianMs;
    const double ratio = timeGrowth / documentGrowth;
    overDocuments.push_back(ratio);
    if (ratio > worst) {
      worst = ratio;
      worstQuery = text;
    }
    std::printf("\t%.2f\t%s\t%s\t%.2f\t%.2f\n", documentGrowth, Milliseconds(small).c_str(),
                Milliseconds(large).c_str(), timeGrowth, ratio);
    std::fflush(stdout);
  }

  std::printf("\nsummary\tcorpus\t%d documents\t%lld characters\t%lld UTF-8 bytes\tgrown %d times\n", perCopy,
              static_cast<long long>(characters), static_cast<long long>(corpusBytes), factor);
  std::printf("summary\tload\tbefore the queries %s\tafter %s\n", loadBefore.c_str(), bench::LoadAverage().c_str());
  PrintCaches(caches);
  PrintBuild("index 1x", one, corpusBytes, characters);
  const std::string manyName = "index " + std::to_string(factor) + "x";
  PrintBuild(manyName.c_str(), many, corpusBytes * factor, characters * factor);
  std::printf("summary\tbuild\tMB/s at %dx over 1x\t%.2f\n", factor, one.seconds * factor / many.seconds);
  std::printf("summary\tagreement\tindex %dx with index 1x\t%d of %zu queries find the 1x documents in every copy\n",
              factor, agreeing, queries.size());
  if (overDocuments.empty()) {
    std::printf("summary\tgrowth\ttime over document growth\t-\n");
  } else {
    std::printf("summary\tgrowth\ttime over document growth\tmedian %.2f\tworst %.2f (%s)\tover %zu queries\n",
                Median(overDocuments), worst, worstQuery.c_str(), overDocuments.size());
  }
  return 0;
}
