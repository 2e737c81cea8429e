/*
 * Measures how index build speed and query time scale with corpus size. RunGrowth copies the
 * leading documents into a part, indexes the part and then the whole corpus through BuildIndex,
 * and asks both indexes each query in turn. Per query it divides time growth by document growth,
 * collecting the ratios for a closing median and worst case. Both builds must succeed before any
 * query is asked, since the rows and summary read both indexes.
 */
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
  // Creates a single directory level, so the parent folder must already exist.
  std::filesystem::create_directory(folder);
  Built built{MakeIndexSearch(folder)};
  const auto start = std::chrono::steady_clock::now();
  // A failed build drops the index, leaving null as the one sign of failure for the caller to
  // test.
  if (built.index && !built.index->Build(documents)) built.index.reset();
  built.seconds = bench::SecondsSince(start);
  return built;
}

// True when the whole finds, among the part's documents (numbers below partSize), just the part's.
bool PartFoundInWhole(const std::vector<int32_t>& part, const std::vector<int32_t>& whole, int32_t partSize) {
  // Needs whole in ascending order. With partSize 100 and whole 3, 40, 120, the range ends before
  // 120, so a part of 3, 40 agrees. The four-iterator equal also compares lengths, so a missing or
  // extra document fails.
  const auto end = std::lower_bound(whole.begin(), whole.end(), partSize);
  return std::equal(part.begin(), part.end(), whole.begin(), end);
}

// Reads the index size through built.index, so call it just for a build that succeeded.
void PrintBuild(const char* name, const Built& built, int64_t bytes, int64_t characters) {
  std::printf("summary\tbuild\t%s\t%.3f s\t%.2f MB/s\t%.3f index bytes per character\n", name, built.seconds,
              static_cast<double>(bytes) / 1e6 / built.seconds,
              static_cast<double>(built.index->IndexBytes()) / static_cast<double>(std::max<int64_t>(characters, 1)));
}

}  // namespace

int RunGrowth(std::vector<std::u16string>* documents, int64_t corpusBytes, int64_t characters,
              const std::vector<std::u16string>& queries, int factor, int runs, Caches caches,
              const std::string& workFolder) {
  // Taken now because documents is emptied before the summary prints this count.
  const size_t whole = documents->size();
  // Division rounds down: 10 documents with factor 3 give a part of documents 0 to 2. The factor
  // must not be zero.
  const auto partSize = static_cast<int32_t>(whole / static_cast<size_t>(factor));
  std::vector<std::u16string> part(documents->begin(), documents->begin() + partSize);
  int64_t partBytes = 0;
  int64_t partCharacters = 0;
  for (const std::u16string& document : part) {
    partBytes += static_cast<int64_t>(orvi::Utf16ToUtf8(document).size());
    // Skipping low surrogates counts a surrogate pair as one character.
    for (char16_t unit : document) partCharacters += !orvi::IsLowSurrogateUnit(unit);
  }
  const Built one = BuildIndex(part, workFolder + "/index_part");
  // Frees the copied text before the larger build starts; its byte and character totals are
  // already taken.
  part.clear();
  std::fprintf(stderr, "index over 1/%d of the corpus built in %.1f s\n", factor, one.seconds);
  // A folder of its own keeps the recursive size count of one index from including the other's
  // files.
  const Built many = BuildIndex(*documents, workFolder + "/index_whole");
  std::fprintf(stderr, "index over the whole corpus built in %.1f s\n", many.seconds);
  documents->clear();
  if (!one.index || !many.index) {
    std::fprintf(stderr, "the index could not be built\n");
    return 1;
  }

  std::printf(
      "query\tindex 1/%d\tindex whole\tdocument growth\tindex 1/%d ms median/p99\tindex whole ms median/p99"
      "\ttime growth\ttime over document growth\n",
      factor, factor);
  // Sampled before the queries run, but printed after the rows beside a second reading.
  const std::string loadBefore = bench::LoadAverage();
  std::vector<double> overDocuments;
  std::string worstQuery;
  double worst = 0;
  int agreeing = 0;
  for (const std::u16string& query : queries) {
    // Answers are read back in the order the indexes are passed: part first, whole second.
    const std::vector<Answer> answers = AskEach({one.index.get(), many.index.get()}, query, runs, caches);
    const Answer& small = answers[0];
    const Answer& large = answers[1];
    const std::string text = orvi::Utf16ToUtf8(query);
    if (!small.documents || !large.documents) continue;  // the index answers every query
    agreeing += PartFoundInWhole(*small.documents, *large.documents, partSize);
    std::printf("%s\t%s\t%s", text.c_str(), DocumentsCell(small.documents).c_str(),
                DocumentsCell(large.documents).c_str());
    // Growth would divide by zero here, so the row shows dashes and the query stays out of the
    // median, though it still counts towards agreement.
    if (small.documents->empty() || small.medianMs <= 0) {
      std::printf("\t-\t%s\t%s\t-\t-\n", Milliseconds(small).c_str(), Milliseconds(large).c_str());
      continue;
    }
    const double documentGrowth = static_cast<double>(large.documents->size()) /
                                  static_cast<double>(small.documents->size());
    const double timeGrowth = large.medianMs / small.medianMs;
    // From 10 to 40 documents is growth 4; from 2 ms to 6 ms is growth 3; the ratio 0.75 says time
    // grew more slowly than the results.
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

  std::printf("\nsummary\tcorpus\t%zu documents\t%lld characters\t%lld UTF-8 bytes\tpart 1/%d: %d documents\n", whole,
              static_cast<long long>(characters), static_cast<long long>(corpusBytes), factor, partSize);
  std::printf("summary\tload\tbefore the queries %s\tafter %s\n", loadBefore.c_str(), bench::LoadAverage().c_str());
  PrintCaches(caches);
  const std::string partName = "index 1/" + std::to_string(factor);
  PrintBuild(partName.c_str(), one, partBytes, partCharacters);
  PrintBuild("index whole", many, corpusBytes, characters);
  std::printf("summary\tbuild\tMB/s whole over 1/%d\t%.2f\n", factor,
              (static_cast<double>(corpusBytes) / many.seconds) / (static_cast<double>(partBytes) / one.seconds));
  std::printf(
      "summary\tagreement\tindex whole with index 1/%d\t%d of %zu queries find the part's documents among "
      "the part's\n",
      factor, agreeing, queries.size());
  if (overDocuments.empty()) {
    std::printf("summary\tgrowth\ttime over document growth\t-\n");
  } else {
    std::printf("summary\tgrowth\ttime over document growth\tmedian %.2f\tworst %.2f (%s)\tover %zu queries\n",
                Median(overDocuments), worst, worstQuery.c_str(), overDocuments.size());
  }
  return 0;
}
