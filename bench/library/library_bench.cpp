// library_bench: the local book library over the full-text benchmark's corpus, beside SQLite FTS5.
//
//   library_bench --corpus FILE [--queries FILE] [--poems N] [--runs N] [--keep DIR]
//
// The corpus is make_corpus.sh --fields output; its poems become books by collection and author,
// one chapter a poem, each book classed by its collection (library_corpus.h), at most --poems
// poems (default all). The run:
//   add      : every book through the package writer (its ".pkg2" in the store) and AddBook /
//              AddChapter into database 1 of a new store, then the flush; the add rate is the
//              poems' UTF-8 megabytes a second on this one thread, indexes included. Anchor:
//              the same chapters into an SQLite FTS5 table (one transaction, merged).
// Every step's timed figures are printed as "summary" lines, with the ratios against the anchor.
// The store lives in a fresh folder under $TMPDIR (or /tmp), removed at the end unless --keep
// names a folder to make it in.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/fulltext/fts5_search.h"
#include "bench/latency.h"
#include "bench/library/library_corpus.h"
#include "common/error_log.h"
#include "common/file_util.h"
#include "common/status_codes.h"
#include "platform/utf.h"
#include "service/library/global_id.h"
#include "service/library/local_library.h"
#include "service/library/query_result_cache.h"
#include "storage/tables/classify_scheme_registry.h"
#include "tools/book_package/package_writers.h"

namespace {

struct Options {
  std::string corpus;
  std::string queries = ORVI_SOURCE_DIR "/bench/fulltext/queries.txt";
  std::string keep;
  int64_t poems = 0;
  int runs = 21;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  const std::map<std::string, std::function<void(const char*)>> setters = {
      {"--corpus", [&](const char* v) { options->corpus = v; }},
      {"--queries", [&](const char* v) { options->queries = v; }},
      {"--keep", [&](const char* v) { options->keep = v; }},
      {"--poems", [&](const char* v) { options->poems = std::atoll(v); }},
      {"--runs", [&](const char* v) { options->runs = std::atoi(v); }},
  };
  if (argc % 2 != 1) return false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const auto setter = setters.find(argv[i]);
    if (setter == setters.end()) return false;
    setter->second(argv[i + 1]);
  }
  return !options->corpus.empty() && options->poems >= 0 && options->runs >= 1;
}

// A fresh folder for the store: --keep, or a new one under $TMPDIR or /tmp.
std::string MakeWorkFolder(const Options& options) {
  if (!options.keep.empty()) {
    std::filesystem::create_directories(options.keep);
    return options.keep;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string work = std::string(tmp && *tmp ? tmp : "/tmp") + "/library_bench.XXXXXX";
  return mkdtemp(work.data()) ? work : std::string();
}

struct AddFigures {
  double addSeconds = 0;    // AddBook, AddChapter and the flush
  double writeSeconds = 0;  // the package writer
  int64_t textBytes = 0;
  int64_t chapters = 0;
};

// Adds every book as the import does: its record row, its chapter rows, its package file.
bool AddBooks(CLocalLibrary* library, const std::vector<CCorpusBook>& books, AddFigures* figures) {
  for (const CCorpusBook& book : books) {
    const CBookPackage& package = book.package;
    auto start = std::chrono::steady_clock::now();
    const int bookId = library->AddBook(1, package.doi, package.doi, book.classPath, package.metadataXml, CString(),
                                        package.metadataXml, book.title);
    if (bookId < 0) {
      std::fprintf(stderr, "AddBook answered %d for %s\n", bookId, orvi::Utf16ToUtf8(package.doi).c_str());
      return false;
    }
    const int metadataId = RowOfGlobalId(bookId);
    for (const CBookChapter& chapter : package.chapters) {
      if (library->AddChapter(1, ChapterDoi(package, chapter), chapter.mediaType, book.classPath, CString(),
                              &chapter.markup, metadataId, chapter.title) < 0) {
        std::fprintf(stderr, "AddChapter failed in %s\n", orvi::Utf16ToUtf8(package.doi).c_str());
        return false;
      }
    }
    figures->addSeconds += bench::SecondsSince(start);
    start = std::chrono::steady_clock::now();
    if (WriteBookPackage(package, PackageFormat::kPackFile, library->GetPackagePath(1, metadataId, 4)) !=
        status::kOk) {
      std::fprintf(stderr, "cannot write the package of %s\n", orvi::Utf16ToUtf8(package.doi).c_str());
      return false;
    }
    figures->writeSeconds += bench::SecondsSince(start);
    figures->textBytes += book.textBytes;
    figures->chapters += static_cast<int64_t>(package.chapters.size());
  }
  const auto start = std::chrono::steady_clock::now();
  library->CloseDatabases();
  figures->addSeconds += bench::SecondsSince(start);
  return library->OpenDatabases() == 1;
}

// The chapters' texts as the anchor indexes them: each poem's title and text.
std::vector<std::u16string> AnchorDocuments(const std::vector<CCorpusBook>& books) {
  std::vector<std::u16string> documents;
  for (const CCorpusBook& book : books) {
    for (const CBookChapter& chapter : book.package.chapters) documents.push_back(chapter.markup.str());
  }
  return documents;
}

double MegabytesPerSecond(int64_t bytes, double seconds) { return seconds > 0 ? bytes / 1e6 / seconds : 0; }

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: library_bench --corpus FILE [--queries FILE] [--poems N] [--runs N] [--keep DIR]\n");
    return 2;
  }
  std::vector<CCorpusBook> books;
  if (!ReadCorpusBooks(options.corpus, options.poems, &books)) {
    std::fprintf(stderr, "cannot read %s as collection, author, title and poem per line\n", options.corpus.c_str());
    return 1;
  }
  const std::string work = MakeWorkFolder(options);
  if (work.empty()) {
    std::perror("mkdtemp");
    return 1;
  }
  std::filesystem::create_directories(work + "/store/storage");
  std::filesystem::copy_file(ORVI_SOURCE_DIR "/storage/tables/testdata/c_pmwt_library.xml",
                             work + "/store/c_pmwt.xml", std::filesystem::copy_options::overwrite_existing);
  CErrorLog::GetInstance()->Open(CString::FromUtf8(work + "/error.log"), CErrorLog::kFatal);

  int status = 1;
  {
    CLocalLibrary library;
    library.SetConfirmation([](const CString&) { return true; });
    if (library.Open({CString::FromUtf8(work + "/store"), {}, {}, {}, {}}, true) != 1) {
      std::fprintf(stderr, "cannot create the store in %s\n", work.c_str());
    } else {
      AddFigures added;
      if (AddBooks(&library, books, &added)) {
        std::printf("summary\tcorpus\t%zu books\t%lld chapters\t%.1f MB of UTF-8 text\n", books.size(),
                    static_cast<long long>(added.chapters), added.textBytes / 1e6);
        std::printf("summary\tadd\tlibrary\t%.2f s\t%.2f MB/s\n", added.addSeconds,
                    MegabytesPerSecond(added.textBytes, added.addSeconds));
        std::printf("summary\tadd\tpackage writer\t%.2f s\t%.2f MB/s\n", added.writeSeconds,
                    MegabytesPerSecond(added.textBytes, added.writeSeconds));

        CFts5Search anchor(Fts5Form::kPerCharacter, work + "/anchor.sqlite");
        const auto start = std::chrono::steady_clock::now();
        if (anchor.Build(AnchorDocuments(books))) {
          const double seconds = bench::SecondsSince(start);
          std::printf("summary\tadd\tsqlite fts5\t%.2f s\t%.2f MB/s\n", seconds,
                      MegabytesPerSecond(added.textBytes, seconds));
          std::printf("summary\tratio\tadd rate library over sqlite fts5\t%.3g\n", seconds / added.addSeconds);
        }
        status = 0;
      }
    }
    library.CloseDatabases();
  }
  CQueryResultCache::ReleaseInstance();
  CClassifySchemeRegistry::ReleaseInstance();
  CErrorLog::ReleaseInstance();
  if (options.keep.empty()) std::filesystem::remove_all(work);
  return status;
}
