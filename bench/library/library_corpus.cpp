/*
 * Turns a tab-separated corpus file into books ready for the package writer, and reads the command
 * line and the query file of the benchmarks. ReadCorpusBooks makes one pass over the file: each
 * line becomes a chapter of the book of its collection and author, found through a map of
 * positions, while the opening poems are also kept aside. LongChapterBook joins those into the
 * extra book after the last line. The readers append to the caller's vectors, and a false result
 * can leave them partly filled.
 */
#include "bench/library/library_corpus.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <utility>

namespace {

// Which class of the scheme fixture (storage/tables/testdata/c_pmwt_library.xml) each
// collection belongs to.
const std::map<std::string, const char16_t*>& CollectionClasses() {
  static const std::map<std::string, const char16_t*> classes = {
      {"caocaoshiji", u"集部/別集類"},
      {"quantangshi", u"集部/別集類"},
      {"yudingquantangshi", u"集部/總集類"},
      {"shuimotangshi", u"集部/總集類"},
      {"songci", u"集部/詞曲類/詞集之屬"},
      {"wudaishici", u"集部/詞曲類/詞集之屬"},
      {"nalanxingde", u"集部/詞曲類/詞集之屬"},
      {"yuanqu", u"集部/詞曲類/南北曲之屬"},
      {"chuci", u"集部/楚辭類"},
      {"shijing", u"經部/詩類"},
      {"lunyu", u"經部"},
      {"sishuwujing", u"經部"},
      {"mengxue", u"子部/儒家類"},
      {"youmengying", u"子部"},
  };
  return classes;
}

// The tab-separated fields of a line.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  // What follows the last tab is a field even when it is empty, so three tabs give four fields and
  // an empty line gives one.
  fields.push_back(line.substr(start));
  return fields;
}

// The sizes of the long chapters, in UTF-16 units of running text.
constexpr int kLongChapterUnits[] = {12800, 25600, 51200, 102400};

// The book of long chapters made of the poems, in order, each chapter from the first poems on.
CCorpusBook LongChapterBook(const std::vector<std::string>& poems) {
  CCorpusBook book;
  book.package.doi = u"bench.long";
  book.classPath = u"集部/總集類";
  book.title = u"long chapters";
  book.package.metadataXml = MakeBookMetadataXml({book.package.doi, book.title, {}, book.classPath, {}});
  for (const int units : kLongChapterUnits) {
    std::vector<CString> paragraphs;
    int total = 0;
    // The poem that crosses the limit is kept whole: poems of 5000 units fill the 12800 chapter
    // with three, 15000 in all. A chapter stays shorter than its limit only when the poems run
    // out.
    for (size_t k = 0; k < poems.size() && total < units; ++k) {
      paragraphs.push_back(CString::FromUtf8(poems[k]));
      total += paragraphs.back().GetLength();
      // A poem counts again in each chapter that repeats it, because each copy is text to be
      // added.
      book.textBytes += static_cast<int64_t>(poems[k].size());
    }
    // The title names the intended size, not the one reached: 12800 units of two bytes give "25
    // KB", 102400 give "200 KB".
    const CString title = FormatText(u"%d KB", units * 2 / 1024);
    book.package.chapters.push_back({FormatText(u"c%d", static_cast<int>(book.package.chapters.size() + 1)),
                                     kMediaDocument, title, MakeChapterMarkup(title, paragraphs)});
  }
  return book;
}

}  // namespace

CString ClassOfCollection(const std::string& collection) {
  const auto found = CollectionClasses().find(collection);
  return found == CollectionClasses().end() ? CString() : CString(found->second);
}

bool ParseCorpusOptions(int argc, char** argv, CCorpusOptions* options) {
  const std::map<std::string, std::function<void(const char*)>> setters = {
      {"--corpus", [&](const char* v) { options->corpus = v; }},
      {"--queries", [&](const char* v) { options->queries = v; }},
      {"--keep", [&](const char* v) { options->keep = v; }},
      {"--poems", [&](const char* v) { options->poems = std::atoll(v); }},
      {"--runs", [&](const char* v) { options->runs = std::atoi(v); }},
      {"--rounds", [&](const char* v) { options->rounds = std::atoi(v); }},
  };
  // The program name and whole pairs of option and value make argc odd; an even argc means that an
  // option lacks its value.
  if (argc % 2 != 1) return false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const auto setter = setters.find(argv[i]);
    if (setter == setters.end()) return false;
    setter->second(argv[i + 1]);
  }
  // atoi gives 0 for text that is not a number, which the lower bounds on runs and rounds refuse.
  // For poems 0 is a valid value and sets no limit.
  return !options->corpus.empty() && options->poems >= 0 && options->runs >= 1 && options->rounds >= 1;
}

bool ReadQueries(const std::string& path, std::vector<CString>* queries) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    // The file is opened as binary, so a CRLF ending leaves its "\r" here. It goes before the test
    // for emptiness, so that a blank CRLF line is skipped too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') queries->push_back(CString::FromUtf8(line));
  }
  return true;
}

bool ReadCorpusBooks(const std::string& path, int64_t maxPoems, std::vector<CCorpusBook>* books) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Holds positions in books, not pointers, since the vector may move its elements as it grows.
  std::map<std::pair<std::string, std::string>, size_t> byKey;
  std::vector<std::string> firstPoems;  // enough for the longest long chapter
  int64_t firstUnits = 0;
  int64_t poems = 0;
  // The limit is tested before getline, so no line beyond it is read or checked.
  for (std::string line; (maxPoems == 0 || poems < maxPoems) && std::getline(in, line); ++poems) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> fields = SplitFields(line);
    if (fields.size() != 4) return false;
    const auto key = std::make_pair(fields[0], fields[1]);
    // The size before the push is the position the new book will get; for a known key try_emplace
    // leaves the stored position alone.
    auto [at, added] = byKey.try_emplace(key, books->size());
    if (added) {
      CCorpusBook book;
      book.package.doi = FormatText(u"bench.%d", static_cast<int>(books->size()));
      book.classPath = ClassOfCollection(fields[0]);
      book.title = CString::FromUtf8(fields[0] + "·" + (fields[1].empty() ? "佚名" : fields[1]));
      book.package.metadataXml = MakeBookMetadataXml(
          {book.package.doi, book.title, CString::FromUtf8(fields[1]), book.classPath, book.package.doi});
      books->push_back(std::move(book));
    }
    // Taken only after the push above, which could have left an earlier reference dangling.
    CCorpusBook& book = (*books)[at->second];
    const CString title = CString::FromUtf8(fields[2]);
    book.package.chapters.push_back({FormatText(u"c%d", static_cast<int>(book.package.chapters.size() + 1)),
                                     kMediaDocument, title, MakeChapterMarkup(title, {CString::FromUtf8(fields[3])})});
    book.textBytes += static_cast<int64_t>(fields[3].size());
    // Relies on the last entry of kLongChapterUnits being the largest. A third of the bytes never
    // exceeds the UTF-16 length of valid UTF-8 (a four-byte character counts as 1.33 but takes two
    // units), so the poems kept are enough unless the corpus ends first.
    if (firstUnits < kLongChapterUnits[std::size(kLongChapterUnits) - 1]) {
      firstPoems.push_back(fields[3]);
      firstUnits += static_cast<int64_t>(fields[3].size()) / 3;  // about three UTF-8 bytes a character
    }
  }
  // Must stay last: local_bench tells the long chapters from the others by their being in the last
  // book.
  books->push_back(LongChapterBook(firstPoems));
  return true;
}
