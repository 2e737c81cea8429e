// local_bench: the offline mode's request layer over the library benchmark's books.
//
//   local_bench --corpus FILE [--queries FILE] [--poems N] [--runs N] [--keep DIR]
//
// The corpus and the books are library_bench's (bench/library/library_corpus.h). The run starts
// the offline mode (StartLocalConnection) on a fresh store folder holding only rights.xml and
// the class scheme, then:
//   import  : every book as a pack-file package through the connection's upload and import,
//             then the FlushAll, inside BeginImport and EndImport; the rate is the poems' UTF-8
//             megabytes a second on this one thread (target at least 13), while a second thread
//             sends a PING every millisecond, each of which must get the waiting reply;
//   requests: the reader logs in, and each request is sent through the connection beside the
//             library call that answers it (bench/local/local_requests.h): PING; PAGE of sampled
//             chapters and of the long chapters; DOCUMENT with the hits of the 1- and
//             2-character queries marked, in the long chapters and in each query's first hit
//             chapter; TOC of the largest and of sampled books; the catalogue search's first
//             page for author names; for every query of --queries (default
//             bench/fulltext/queries.txt) the full-text search's first page of ten chapters with
//             snippets and the class tree with the hit counts per class; each search with the
//             search-result cache emptied first;
//   compaction: once (it empties the store), the store rebuilt from its package files
//             (BeginCompact, a CompactStep a package, FlushAll), each step timed, and its MB/s
//             of text.
// Each case runs --runs times (default 21) each way after one untimed run: medians and 99th
// percentiles, and the "summary" lines with what the request layer adds and the targets.
// The store lives in a fresh folder under $TMPDIR (or /tmp), removed at the end unless --keep
// names a folder to make it in.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_rights.h"
#include "bench/latency.h"
#include "bench/library/library_corpus.h"
#include "bench/local/local_compaction.h"
#include "bench/local/local_import.h"
#include "bench/local/local_requests.h"
#include "bench/work_folder.h"
#include "common/error_log.h"
#include "platform/utf.h"
#include "service/local/local_start.h"
#include "service/local/package_import.h"
#include "storage/tables/classify_scheme_registry.h"

namespace {

constexpr char16_t kReader[] = u"reader";
constexpr char16_t kPassword[] = u"bench";

double MegabytesPerSecond(int64_t bytes, double seconds) { return seconds > 0 ? bytes / 1e6 / seconds : 0; }

void PrintImport(const CImportFigures& figures) {
  const double rate = MegabytesPerSecond(figures.textBytes, figures.importSeconds);
  std::printf(
      "summary\timport\t%d books\t%d refused\t%.1f MB of UTF-8 text\t%.1f MB of packages\t%.2f s"
      "\t(upload %.2f s, package import %.2f s, FlushAll %.2f s)\t%.2f MB/s of text\t%.2f MB/s of packages"
      "\ttarget >= 13 MB/s: %s\n",
      figures.books, figures.failed, figures.textBytes / 1e6, figures.packageBytes / 1e6, figures.importSeconds,
      figures.importSeconds - figures.importerSeconds - figures.flushSeconds, figures.importerSeconds,
      figures.flushSeconds, rate, MegabytesPerSecond(figures.packageBytes, figures.importSeconds),
      rate >= 13 ? "met" : "NOT met");
  if (figures.probeMs.empty()) return;
  const size_t probes = figures.probeMs.size();
  std::printf("summary\tduring the import\t%zu requests\t%d waiting replies\t%s\tall waiting: %s\n", probes,
              figures.waitingReplies, ("p50/p99 ms " + bench::Cell(figures.probeMs)).c_str(),
              static_cast<size_t>(figures.waitingReplies) == probes ? "yes" : "NO");
}

void PrintCompaction(const CCompactionFigures& figures, int64_t textBytes) {
  const double seconds = figures.beginSeconds + figures.stepsSeconds + figures.flushSeconds;
  std::printf(
      "summary\tcompaction\t%d packages\t%d refused\t%.1f MB of UTF-8 text\t%.2f s"
      "\t(BeginCompact %.2f s, steps %.2f s, FlushAll %.2f s)\tstep p50/p99 ms %s\t%.2f MB/s of text\n",
      figures.packages, figures.failed, textBytes / 1e6, seconds, figures.beginSeconds, figures.stepsSeconds,
      figures.flushSeconds, bench::Cell(figures.stepMs).c_str(), MegabytesPerSecond(textBytes, seconds));
}

// count items of list spread evenly, the first included.
std::vector<CString> Spread(const std::vector<CString>& list, size_t count) {
  std::vector<CString> picked;
  if (list.empty()) return picked;
  const size_t step = std::max<size_t>(1, list.size() / count);
  for (size_t at = 0; at < list.size() && picked.size() < count; at += step) picked.push_back(list[at]);
  return picked;
}

// The books with the most chapters, most first.
std::vector<CString> LargestBooks(const std::vector<CCorpusBook>& books, size_t count) {
  std::vector<const CCorpusBook*> order;
  for (const CCorpusBook& book : books) order.push_back(&book);
  count = std::min(count, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), order.end(),
                    [](const CCorpusBook* a, const CCorpusBook* b) {
                      return a->package.chapters.size() > b->package.chapters.size();
                    });
  std::vector<CString> dois;
  for (size_t k = 0; k < count; ++k) dois.push_back(order[k]->package.doi);
  return dois;
}

void RunRequests(const std::vector<CCorpusBook>& books, const std::vector<CString>& queries, int runs) {
  std::vector<CString> bookDois;
  std::vector<CString> chapterDois;
  std::vector<CString> longChapters;
  for (const CCorpusBook& book : books) {
    bookDois.push_back(book.package.doi);
    for (const CBookChapter& chapter : book.package.chapters) {
      (&book == &books.back() ? longChapters : chapterDois).push_back(ChapterDoi(book.package, chapter));
    }
  }
  std::vector<CString> shortTerms;
  for (const CString& query : queries) {
    if (query.GetLength() <= 2) shortTerms.push_back(query);
  }
  std::vector<std::pair<CString, CString>> marked;
  for (const CString& term : shortTerms) {
    for (const CString& doi : longChapters) marked.emplace_back(doi, term);
    const CString first = FirstHitChapter(term);
    if (!first.IsEmpty()) marked.emplace_back(first, term);
  }
  std::vector<CString> pages = Spread(chapterDois, 12);
  pages.insert(pages.end(), longChapters.begin(), longChapters.end());
  std::vector<CString> tocs = LargestBooks(books, 5);
  for (const CString& doi : Spread(bookDois, 5)) tocs.push_back(doi);
  const std::vector<CString> names(std::begin(kCatalogueQueries), std::end(kCatalogueQueries));

  MeasureVerb(PingCases(), runs * 10);
  MeasureVerb(PageCases(pages), runs);
  MeasureVerb(MarkedPageCases(marked), runs);
  MeasureVerb(TocCases(tocs), runs);
  MeasureVerb(CatalogueCases(names), runs);
  MeasureVerb(FullTextCases(queries), runs);
  MeasureVerb(ClassCountCases(queries), runs);
}

int Run(const CCorpusOptions& options, const std::string& work) {
  std::vector<CCorpusBook> books;
  if (!ReadCorpusBooks(options.corpus, options.poems, &books)) {
    std::fprintf(stderr, "cannot read %s as collection, author, title and poem per line\n", options.corpus.c_str());
    return 1;
  }
  std::vector<CString> queries;
  if (!ReadQueries(options.queries, &queries)) {
    std::fprintf(stderr, "cannot read %s\n", options.queries.c_str());
    return 1;
  }
  for (const char* folder : {"/data", "/program", "/user"}) std::filesystem::create_directories(work + folder);
  std::filesystem::copy_file(ORVI_SOURCE_DIR "/storage/tables/testdata/c_pmwt_library.xml", work + "/data/c_pmwt.xml",
                             std::filesystem::copy_options::overwrite_existing);
  if (!bench::WriteRights(work + "/data/rights.xml", kReader, kPassword)) {
    std::fprintf(stderr, "cannot write %s/data/rights.xml\n", work.c_str());
    return 1;
  }
  CImportFigures imported;
  CLocalConnectionSettings settings;
  settings.confirmation = [](const CString&) { return true; };
  settings.importer = [&imported](CBookStore& store, const CString& file, int kind, int target, const CString& doi,
                                  std::unique_ptr<orvi::File> opened, ImportRefusal* refusal, StoreStatus* cause) {
    const auto start = std::chrono::steady_clock::now();
    const int status = ImportPackageFile(store, file, kind, target, doi, std::move(opened), refusal, cause);
    imported.importerSeconds += bench::SecondsSince(start);
    return status;
  };
  std::unique_ptr<CLocalConnection> connection;
  CString problem;
  const int started = StartLocalConnection(CString::FromUtf8(work + "/user"), CString::FromUtf8(work + "/program"),
                                           CString::FromUtf8(work + "/data"), settings, &connection, &problem);
  if (started != 0) {
    std::fprintf(stderr, "the offline start answered %d: %s\n", started, problem.ToUtf8().c_str());
    return 1;
  }
  const bool importEnded = ImportBooks(connection.get(), books, &imported);
  PrintImport(imported);
  if (!importEnded || imported.failed > 0) {
    std::fprintf(stderr, "the import did not end cleanly\n");
    return 1;
  }
  int tokenLength = 0;
  CString token;
  const int user =
      connection->Login(kReader, kPassword, CLocalConnection::kProductName, 0, 201, 1006028, tokenLength, token, u"");
  if (user < 1) {
    std::fprintf(stderr, "the log-in answered %d\n", user);
    return 1;
  }
  RunRequests(books, queries, options.runs);
  CCompactionFigures compacted;
  const bool compactionEnded = CompactStore(connection.get(), &compacted);
  PrintCompaction(compacted, imported.textBytes);
  if (!compactionEnded || compacted.failed > 0 || compacted.packages != imported.books) {
    std::fprintf(stderr, "the compaction did not end cleanly\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CCorpusOptions options;
  if (!ParseCorpusOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: local_bench --corpus FILE [--queries FILE] [--poems N] [--runs N] [--keep DIR]\n");
    return 2;
  }
  const std::string work = bench::MakeWorkFolder(options.keep, "local_bench");
  if (work.empty()) {
    std::perror("mkdtemp");
    return 1;
  }
  CErrorLog::GetInstance()->Open(CString::FromUtf8(work + "/error.log"), CErrorLog::kFatal);
  const int status = Run(options, work);
  CClassifySchemeRegistry::ReleaseInstance();
  CErrorLog::ReleaseInstance();
  if (options.keep.empty()) std::filesystem::remove_all(work);
  return status;
}
