#include "bench/library/library_add.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "bench/fulltext/indexed_text.h"
#include "bench/latency.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "platform/utf.h"
#include "service/library/global_id.h"
#include "tools/book_package/package_writers.h"

namespace {

// The seconds a step took on the steady clock and on the thread's CPU clock, over its pieces.
// The CPU seconds leave out the waits for a processor, which a loaded machine lengthens, and for
// the disk.
struct StepSeconds {
  double wall = 0;
  double cpu = 0;
};

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// One timed piece of a step, from its making to Stop.
class CPiece {
 public:
  void Stop(StepSeconds* step) const {
    step->wall += bench::SecondsSince(m_wall);
    step->cpu += ThreadCpuSeconds() - m_cpu;
  }

 private:
  std::chrono::steady_clock::time_point m_wall = std::chrono::steady_clock::now();
  double m_cpu = ThreadCpuSeconds();
};

// The seconds of one round's steps.
struct AddFigures {
  StepSeconds add;       // AddBook, AddChapter and the flush
  StepSeconds write;     // the package writer
  StepSeconds anchor;    // merged after the load
  StepSeconds loadOnly;  // the anchor as loaded, without column sizes
};

// The first two units after the chapter's main-text milestone.
CString RunningTextStart(const CString& markup) {
  constexpr std::u16string_view kMilestone = u"<sb type='B'/>";
  const int at = markup.Find(kMilestone);
  return at < 0 ? CString() : CString(markup.view().substr(at + kMilestone.size(), 2));
}

// Adds every book as the import does: its record row, its chapter rows, its package file.
bool AddBooks(CLocalLibrary* library, const std::vector<CCorpusBook>& books, AddFigures* figures,
              std::vector<CChapterProbe>* chapters) REQUIRES(CBookStore::GetLock()) {
  for (const CCorpusBook& book : books) {
    const CBookPackage& package = book.package;
    const CPiece adding;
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
    adding.Stop(&figures->add);
    for (const CBookChapter& chapter : package.chapters) {
      chapters->push_back({ChapterDoi(package, chapter), chapter.markup.GetLength(), RunningTextStart(chapter.markup)});
    }
    const CPiece writing;
    if (WriteBookPackage(package, PackageFormat::kPackFile, library->GetPackagePath(1, metadataId, 4)) != status::kOk) {
      std::fprintf(stderr, "cannot write the package of %s\n", orvi::Utf16ToUtf8(package.doi).c_str());
      return false;
    }
    writing.Stop(&figures->write);
  }
  const CPiece flushing;
  library->CloseDatabases();
  flushing.Stop(&figures->add);
  return library->OpenDatabases() == 1;
}

// The chapters' texts as the anchor indexes them: the characters the library indexes of each
// chapter's markup (the tagged text reader's codes, the tags left out), each poem's title and text.
std::vector<std::u16string> AnchorDocuments(const std::vector<CCorpusBook>& books) {
  CIndexedText indexed;
  std::vector<std::u16string> documents;
  for (const CCorpusBook& book : books) {
    for (const CBookChapter& chapter : book.package.chapters) documents.push_back(indexed.Of(chapter.markup.view()));
  }
  return documents;
}

// A new library on a new store in folder (which must not exist), with the scheme fixture; null,
// with the reason on stderr, when it cannot be made.
std::unique_ptr<CBenchLibrary> NewStore(const std::string& folder) REQUIRES(CBookStore::GetLock()) {
  std::filesystem::create_directories(folder + "/storage");
  std::filesystem::copy_file(ORVI_SOURCE_DIR "/storage/tables/testdata/c_pmwt_library.xml", folder + "/c_pmwt.xml",
                             std::filesystem::copy_options::overwrite_existing);
  auto library = std::make_unique<CBenchLibrary>();
  library->SetConfirmation([](const CString&) { return true; });
  if (library->Open({CString::FromUtf8(folder), {}, {}, {}, {}}, true) == 1) return library;
  std::fprintf(stderr, "cannot create the store in %s\n", folder.c_str());
  return nullptr;
}

// One round's library add into a new store, kept in *added.
bool AddToNewStore(const std::vector<CCorpusBook>& books, const std::string& work, AddFigures* figures,
                   CAddedStore* added) {
  CScopedLock hold(&CBookStore::GetLock());
  if (added->library) added->library->CloseDatabases();
  added->library.reset();
  added->chapters.clear();
  std::filesystem::remove_all(work + "/store");
  added->library = NewStore(work + "/store");
  return added->library && AddBooks(added->library.get(), books, figures, &added->chapters);
}

// One round's anchor loads into new databases: the merged one kept in *added for the searches,
// the one only loaded dropped again.
bool LoadNewAnchors(const std::vector<std::u16string>& documents, const std::string& work, AddFigures* figures,
                    CAddedStore* added) {
  added->anchor.reset();
  const std::string path = work + "/anchor.sqlite";
  const std::string loadOnlyPath = work + "/anchor_load_only.sqlite";
  std::filesystem::remove(path);
  std::filesystem::remove(loadOnlyPath);
  added->anchor = std::make_unique<CFts5Search>(Fts5Form::kPerCharacter, path);
  const CPiece loading;
  if (!added->anchor->Build(documents)) return false;
  loading.Stop(&figures->anchor);
  CFts5Search loadOnly(Fts5Form::kPerCharacter, loadOnlyPath, Fts5Build::kLoadOnly);
  const CPiece loadingOnly;
  if (!loadOnly.Build(documents)) return false;
  loadingOnly.Stop(&figures->loadOnly);
  return true;
}

double MegabytesPerSecond(int64_t bytes, double seconds) { return seconds > 0 ? bytes / 1e6 / seconds : 0; }

double Median(const std::vector<AddFigures>& rounds, StepSeconds AddFigures::*step, double StepSeconds::*clock) {
  std::vector<double> samples;
  for (const AddFigures& round : rounds) samples.push_back(round.*step.*clock);
  return bench::Percentile(samples, 0.5);
}

}  // namespace

bool RunAddRounds(const std::vector<CCorpusBook>& books, const std::string& work, int rounds, CAddedStore* added) {
  int64_t textBytes = 0;
  size_t chapterCount = 0;
  for (const CCorpusBook& book : books) {
    textBytes += book.textBytes;
    chapterCount += book.package.chapters.size();
  }
  const std::vector<std::u16string> documents = AnchorDocuments(books);
  std::printf("summary\tcorpus\t%zu books\t%zu chapters\t%.1f MB of UTF-8 text\n", books.size(), chapterCount,
              textBytes / 1e6);
  std::printf(
      "add round\tlibrary s\tpackage writer s\tsqlite fts5 s\tratio\tsqlite fts5 load only s\tratio\tlibrary cpu s"
      "\tsqlite fts5 cpu s\tcpu ratio\tload average\n");
  std::vector<AddFigures> figures;
  for (int round = 0; round < rounds; ++round) {
    AddFigures& taken = figures.emplace_back();
    const bool libraryFirst = round % 2 == 0;
    if (libraryFirst && !AddToNewStore(books, work, &taken, added)) return false;
    if (!LoadNewAnchors(documents, work, &taken, added)) return false;
    if (!libraryFirst && !AddToNewStore(books, work, &taken, added)) return false;
    std::printf("%d\t%.2f\t%.2f\t%.2f\t%.3g\t%.2f\t%.3g\t%.2f\t%.2f\t%.3g\t%s\n", round + 1, taken.add.wall,
                taken.write.wall, taken.anchor.wall, taken.anchor.wall / taken.add.wall, taken.loadOnly.wall,
                taken.loadOnly.wall / taken.add.wall, taken.add.cpu, taken.anchor.cpu, taken.anchor.cpu / taken.add.cpu,
                bench::LoadAverage().c_str());
  }
  const double library = Median(figures, &AddFigures::add, &StepSeconds::wall);
  const double writer = Median(figures, &AddFigures::write, &StepSeconds::wall);
  const double anchor = Median(figures, &AddFigures::anchor, &StepSeconds::wall);
  const double loadOnly = Median(figures, &AddFigures::loadOnly, &StepSeconds::wall);
  std::printf("summary\tadd\tlibrary\t%.2f s\t%.2f MB/s\tmedian of %d rounds\n", library,
              MegabytesPerSecond(textBytes, library), rounds);
  std::printf("summary\tadd\tpackage writer\t%.2f s\t%.2f MB/s\tmedian of %d rounds\n", writer,
              MegabytesPerSecond(textBytes, writer), rounds);
  std::printf("summary\tadd\tsqlite fts5, merged (optimize)\t%.2f s\t%.2f MB/s\tmedian of %d rounds\n", anchor,
              MegabytesPerSecond(textBytes, anchor), rounds);
  std::printf(
      "summary\tadd\tsqlite fts5, load only (columnsize=0, no optimize)\t%.2f s\t%.2f MB/s\tmedian of %d rounds\n",
      loadOnly, MegabytesPerSecond(textBytes, loadOnly), rounds);
  std::printf(
      "summary\tratio\tadd rate library over sqlite fts5, merged\t%.3g\tno target: the anchor does more than the load"
      "\tmedians of %d rounds\n",
      anchor / library, rounds);
  std::printf(
      "summary\tratio\tadd rate library over sqlite fts5, load only\t%.3g\ttarget 2: %s\tmedians of %d rounds\tload "
      "%s\n",
      loadOnly / library, loadOnly / library >= 2 ? "met" : "not met", rounds, bench::LoadAverage().c_str());
  const double libraryCpu = Median(figures, &AddFigures::add, &StepSeconds::cpu);
  const double anchorCpu = Median(figures, &AddFigures::anchor, &StepSeconds::cpu);
  const double loadOnlyCpu = Median(figures, &AddFigures::loadOnly, &StepSeconds::cpu);
  std::printf(
      "summary\tratio\tadd cpu time sqlite fts5 over library\tmerged %.3g, load only %.3g\tlibrary %.2f s"
      "\tsqlite fts5 merged %.2f s, load only %.2f s\tmedians of %d rounds\n",
      anchorCpu / libraryCpu, loadOnlyCpu / libraryCpu, libraryCpu, anchorCpu, loadOnlyCpu, rounds);
  return true;
}
