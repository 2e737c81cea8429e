// library_bench: the local book library over the full-text benchmark's corpus, beside SQLite FTS5.
//
//   library_bench --corpus FILE [--queries FILE] [--poems N] [--runs N] [--rounds N] [--keep DIR]
//
// The corpus is make_corpus.sh --fields output; its poems become books by collection and author,
// one chapter a poem, each book classed by its collection (library_corpus.h), at most --poems
// poems (default all). The run:
//   add      : every book through the package writer (its ".pkg2" in the store) and AddBook /
//              AddChapter into database 1 of a new store, then the flush; the add rate is the
//              poems' UTF-8 megabytes a second on this one thread, indexes included. Anchor:
//              the characters the library indexes of the same chapters, taken out before the
//              timing, into a contentless SQLite FTS5 table, one character a token (one
//              transaction, a large pending-data hash), merged afterwards (optimize), and into
//              one only loaded (columnsize=0, no optimize: the load alone, as the library's add
//              is); target: the library 2x the rate of the one only loaded.
//              They take turns over --rounds rounds (default 5), each into a new store and new
//              databases: the medians and their ratios, with the load average, and the ratios
//              of their CPU times (library_add.h); the searches below use the last round's
//              store and merged table.
//   catalogue: the first page (ten books) of catalogue searches for author names, alone and in the
//              class 別集類 (node 26);
//   full text: for every query of --queries (default bench/fulltext/queries.txt), the first page of
//              ten chapters with snippets as a result document and the class tree with the counts
//              of all hits, alone and in the class 詞曲類 (node 28), the search-result cache emptied
//              before each run; the same search repeated from
//              the cache; anchor: the FTS5 table's matching documents;
//   marked   : the marked text and hit blob of the first hit chapter of each query and of the ten
//              largest chapters (those of "bench.long" among them, up to 200 KB), each for its
//              first two characters and for "不".
// Each operation runs --runs times (default 21) after one untimed run: medians and 99th percentiles.
// Every step's timed figures are printed as "summary" lines, with the ratios against the anchor.
// The store lives in a fresh folder under $TMPDIR (or /tmp), removed at the end unless --keep
// names a folder to make it in.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/fulltext/fts5_search.h"
#include "bench/latency.h"
#include "bench/library/library_add.h"
#include "bench/library/library_corpus.h"
#include "bench/library/library_searches.h"
#include "bench/work_folder.h"
#include "common/error_log.h"
#include "common/scoped_lock.h"
#include "platform/utf.h"
#include "service/library/query_result_cache.h"
#include "storage/tables/classify_scheme_registry.h"

namespace {

// One summary line of pooled samples, with the target they are held against (0: none).
void PrintPooled(const char* what, const std::vector<double>& ms, double targetP99) {
  if (ms.empty()) return;
  const double p99 = bench::Percentile(ms, 0.99);
  std::printf("summary\t%s\t%zu runs\tp50 %.3f ms\tp99 %.3f ms\tmax %.3f ms", what, ms.size(),
              bench::Percentile(ms, 0.5), p99, *std::max_element(ms.begin(), ms.end()));
  if (targetP99 > 0) std::printf("\ttarget p99 < %g ms: %s", targetP99, p99 < targetP99 ? "met" : "NOT met");
  std::printf("\n");
}

void Append(std::vector<double>* pool, const std::vector<double>& ms) {
  pool->insert(pool->end(), ms.begin(), ms.end());
}

constexpr char16_t kCatalogueClass[] = u"26";  // 集部/別集類
constexpr char16_t kFullTextClass[] = u"28";   // 集部/詞曲類

void RunCatalogue(CLocalLibrary* library, int runs) {
  std::printf("catalogue\tbooks\tin class %s\tpage ms p50/p99\tin class ms p50/p99\n",
              orvi::Utf16ToUtf8(kCatalogueClass).c_str());
  std::vector<double> pool;
  for (const char16_t* query : kCatalogueQueries) {
    CFound all;
    CFound inClass;
    const std::vector<double> ms = TimeRuns(runs, true, [&] { all = CataloguePage(library, query, CString()); });
    const std::vector<double> classMs =
        TimeRuns(runs, true, [&] { inClass = CataloguePage(library, query, kCatalogueClass); });
    std::printf("%s\t%d\t%d\t%s\t%s\n", orvi::Utf16ToUtf8(query).c_str(), all.count, inClass.count,
                bench::Cell(ms).c_str(), bench::Cell(classMs).c_str());
    Append(&pool, ms);
    Append(&pool, classMs);
  }
  PrintPooled("catalogue first page", pool, 0);
}

void RunFullText(CBenchLibrary* library, CFts5Search* anchor, const std::vector<CString>& queries,
                 const std::vector<CChapterProbe>& chapters, int runs) {
  std::printf(
      "\nquery\tchapters\tin class %s\tpage units\tpage ms p50/p99\tin class ms p50/p99"
      "\tcached search ms p50/p99\tfts5 documents\tfts5 ms p50/p99\n",
      orvi::Utf16ToUtf8(kFullTextClass).c_str());
  std::vector<double> pagePool, classPool, cachedPool, markedPool;
  std::vector<double> ratioP50, ratioP99;           // fts5 over library, per query the anchor answers
  std::vector<std::pair<CString, CString>> marked;  // chapter DOI, query
  for (const CString& query : queries) {
    CFound all;
    CFound inClass;
    const std::vector<double> ms = TimeRuns(runs, true, [&] { all = FullTextPage(library, query, CString()); });
    const std::vector<double> classMs =
        TimeRuns(runs, true, [&] { inClass = FullTextPage(library, query, kFullTextClass); });
    CIdValueList hits;
    const std::vector<double> cachedMs = TimeRuns(runs, false, [&] { hits = FullTextHits(library, query); });
    if (!hits.empty() && hits.front().first >= 0 && hits.front().first < static_cast<int>(chapters.size())) {
      marked.emplace_back(chapters[hits.front().first].doi, query);
    }
    std::optional<std::vector<int32_t>> documents = anchor->Search(query.view());
    std::string anchorCells = "-\t-";
    if (documents) {
      const std::vector<double> anchorMs = TimeRuns(runs, false, [&] { anchor->Search(query.view()); });
      anchorCells = std::to_string(documents->size()) + "\t" + bench::Cell(anchorMs);
      ratioP50.push_back(bench::Percentile(anchorMs, 0.5) / bench::Percentile(ms, 0.5));
      ratioP99.push_back(bench::Percentile(anchorMs, 0.99) / bench::Percentile(ms, 0.99));
    }
    std::printf("%s\t%d\t%d\t%d\t%s\t%s\t%s\t%s\n", orvi::Utf16ToUtf8(query).c_str(), all.count, inClass.count,
                all.documentSize, bench::Cell(ms).c_str(), bench::Cell(classMs).c_str(), bench::Cell(cachedMs).c_str(),
                anchorCells.c_str());
    Append(&pagePool, ms);
    Append(&classPool, classMs);
    Append(&cachedPool, cachedMs);
  }

  // The largest chapters, for their own first characters.
  std::vector<size_t> order(chapters.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  const size_t largest = std::min<size_t>(10, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(largest), order.end(),
                    [&](size_t a, size_t b) { return chapters[a].markupUnits > chapters[b].markupUnits; });
  for (size_t k = 0; k < largest; ++k) {
    marked.emplace_back(chapters[order[k]].doi, chapters[order[k]].query);
    marked.emplace_back(chapters[order[k]].doi, u"不");
  }

  std::printf("\nmarked chapter\tquery\thits\tKB of text\tmarked text and blob ms p50/p99\n");
  int failed = 0;
  for (const auto& pair : marked) {
    const CString& doi = pair.first;
    const CString& query = pair.second;
    CFound found;
    const std::vector<double> ms = TimeRuns(runs, true, [&] { found = MarkedChapter(library, doi, query); });
    if (found.count < 0) ++failed;
    std::printf("%s\t%s\t%d\t%.1f\t%s\n", orvi::Utf16ToUtf8(doi).c_str(), orvi::Utf16ToUtf8(query).c_str(), found.count,
                found.documentSize * 2 / 1024.0, bench::Cell(ms).c_str());
    Append(&markedPool, ms);
  }

  std::printf("\n");
  PrintPooled("full-text first page", pagePool, 100);
  PrintPooled("full-text first page in a class", classPool, 100);
  PrintPooled("repeated search from the cache", cachedPool, 1);
  PrintPooled("marked chapter with hit blob", markedPool, 10);
  if (failed > 0) std::printf("summary\tmarked\t%d chapters could not be read\n", failed);
  if (!ratioP50.empty()) {
    std::printf(
        "summary\tratio\tfull-text sqlite fts5 documents over library first page\tp50 %.3g\tp99 %.3g"
        "\tmedian over %zu queries\n",
        bench::Percentile(ratioP50, 0.5), bench::Percentile(ratioP99, 0.5), ratioP50.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  CCorpusOptions options;
  if (!ParseCorpusOptions(argc, argv, &options)) {
    std::fprintf(
        stderr,
        "usage: library_bench --corpus FILE [--queries FILE] [--poems N] [--runs N] [--rounds N] [--keep DIR]\n");
    return 2;
  }
  std::vector<CCorpusBook> books;
  if (!ReadCorpusBooks(options.corpus, options.poems, &books)) {
    std::fprintf(stderr, "cannot read %s as collection, author, title and poem per line\n", options.corpus.c_str());
    return 1;
  }
  const std::string work = bench::MakeWorkFolder(options.keep, "library_bench");
  if (work.empty()) {
    std::perror("mkdtemp");
    return 1;
  }
  CErrorLog::GetInstance()->Open(CString::FromUtf8(work + "/error.log"), CErrorLog::kFatal);

  int status = 1;
  {
    CAddedStore added;
    if (RunAddRounds(books, work, options.rounds, &added)) {
      std::vector<CString> queries;
      if (!ReadQueries(options.queries, &queries)) {
        std::fprintf(stderr, "cannot read %s\n", options.queries.c_str());
      } else {
        CBenchRequestServices services;
        ScopedRequestServices scope(services);
        RunCatalogue(added.library.get(), options.runs);
        RunFullText(added.library.get(), added.anchor.get(), queries, added.chapters, options.runs);
        status = 0;
      }
    }
    if (added.library) {
      CScopedLock hold(&CBookStore::GetLock());
      added.library->CloseDatabases();
    }
  }
  CQueryResultCache::ReleaseInstance();
  CClassifySchemeRegistry::ReleaseInstance();
  CErrorLog::ReleaseInstance();
  if (options.keep.empty()) std::filesystem::remove_all(work);
  return status;
}
