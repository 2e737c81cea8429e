// fulltext_bench: the full-text index beside a linear scan and SQLite FTS5 (text spaced into single
// characters, the trigram tokenizer, and the two tables a specialist would set up,
// fts5_expert_search.h) over one corpus and one query set.
//
//   fulltext_bench --corpus FILE --queries FILE [--out FILE] [--replicate N] [--runs N] [--methods LIST]
//                  [--caches warm|cold]
//
// The corpus is UTF-8 text, one document per line, indexed as it stands. The queries are one query
// of the query language per line (term mode 0); empty lines and lines that begin with "#" are
// skipped. For each query one tab-separated row gives the documents each method finds (their count
// and a digest of their numbers, "-" where a method cannot answer) and each method's median and 99th
// percentile milliseconds over --runs timed runs (default 101) after one untimed run, the methods'
// runs taking turns (a method whose untimed run took over a second gets five, answer.h); then the query's class
// (query_class.h), whether fts5_expert finds the index's documents and, when it does, its times over the index's. A
// summary follows, with those ratios by class against the target: the index ahead at p50 and p99 on every class,
// counting only the queries whose documents agree. --replicate N indexes the corpus N times over, the copies as new
// documents; --out FILE also writes every method's full document list for every query there; --methods names the
// methods to run, comma-separated (scan,index,fts5_char,fts5_trigram,fts5_expert, the default), the others showing "-".
// The files live in a new folder under $TMPDIR (or /tmp), removed at the end.
// --caches cold empties the processor's caches before each timed run (warm, the default, asks each
// query again and again, so a run finds in the caches what the one before it read).
//
//   fulltext_bench --corpus FILE --queries FILE --growth N [--runs N] [--caches warm|cold]
//
// builds the index over the first Nth of the corpus and over the whole in one run and prints, for
// each query, both document counts and times, the growth of each, and the time's growth over the
// documents' (growth.h), the two indexes' timed runs taking turns (warm, each after an untimed run
// of its own).
//
//   fulltext_bench --corpus FILE --queries FILE --term-growth N [--runs N]
//
// builds the index over the corpus and times one-term queries of 1,000 characters and ten times
// longer each, up to N, cut from the corpus and of its most frequent character (term_growth.h).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/fulltext/answer.h"
#include "bench/fulltext/fts5_expert_search.h"
#include "bench/fulltext/fts5_search.h"
#include "bench/fulltext/growth.h"
#include "bench/fulltext/index_search.h"
#include "bench/fulltext/query_class.h"
#include "bench/fulltext/scan_search.h"
#include "bench/fulltext/term_growth.h"
#include "bench/latency.h"
#include "bench/work_folder.h"
#include "common/char_variant_map.h"
#include "platform/utf.h"

namespace {

struct Options {
  std::string corpus;
  std::string queries;
  std::string out;
  int replicate = 1;
  int runs = 101;
  int growth = 0;          // 0: no growth run
  int64_t termGrowth = 0;  // 0: no term growth run
  Caches caches = Caches::kWarm;
  std::string methods = ",scan,index,fts5_char,fts5_trigram,fts5_expert,";  // between commas, for lookup
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--corpus") {
      options->corpus = value;
    } else if (name == "--queries") {
      options->queries = value;
    } else if (name == "--out") {
      options->out = value;
    } else if (name == "--replicate") {
      options->replicate = std::atoi(value.c_str());
    } else if (name == "--methods") {
      options->methods = "," + value + ",";
    } else if (name == "--runs") {
      options->runs = std::atoi(value.c_str());
    } else if (name == "--caches" && (value == "warm" || value == "cold")) {
      options->caches = value == "cold" ? Caches::kCold : Caches::kWarm;
    } else if (name == "--term-growth") {
      options->termGrowth = std::atoll(value.c_str());
      if (options->termGrowth < 1000) return false;
    } else if (name == "--growth") {
      options->growth = std::atoi(value.c_str());
      if (options->growth < 2) return false;
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && !options->corpus.empty() && !options->queries.empty() && options->replicate >= 1 &&
         options->runs >= 1 && (options->growth == 0 || options->replicate == 1) &&
         (options->termGrowth == 0 || options->growth == 0);
}

bool ReadLines(const std::string& path, std::vector<std::string>* lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(std::move(line));
  }
  return true;
}

const std::string kClassLine = "# class: ";
// Where the index and the expert anchor stand in the methods.
constexpr size_t kIndex = 1;
constexpr size_t kExpert = 4;

bool Agree(const Answer& index, const Answer& anchor) {
  return index.documents && anchor.documents && *index.documents == *anchor.documents;
}

// Whether the anchor finds the index's documents, and its times over the index's when it does.
std::string AnchorCells(const Answer& index, const Answer& anchor) {
  if (!index.documents || !anchor.documents) return "-\t-";
  if (!Agree(index, anchor)) return "no\t-";
  char cell[64];
  std::snprintf(cell, sizeof cell, "yes\t%.3g/%.3g", anchor.medianMs / std::max(index.medianMs, 1e-6),
                anchor.p99Ms / std::max(index.p99Ms, 1e-6));
  return cell;
}

// Per class, the median and the lowest of fts5_expert's times over the index's among the queries
// whose documents agree, against the target: above 1 at p50 and at p99 for every query.
void PrintClassRatios(const std::vector<std::vector<Answer>>& answers, const std::vector<std::string>& classes) {
  std::vector<double> allP50;
  std::vector<double> allP99;
  for (const std::string& name : QueryClasses()) {
    std::vector<double> p50;
    std::vector<double> p99;
    int answered = 0;
    for (size_t q = 0; q < answers.size(); ++q) {
      if (classes[q] != name || !answers[q][kIndex].documents) continue;
      ++answered;
      if (!Agree(answers[q][kIndex], answers[q][kExpert])) continue;
      p50.push_back(answers[q][kExpert].medianMs / std::max(answers[q][kIndex].medianMs, 1e-6));
      p99.push_back(answers[q][kExpert].p99Ms / std::max(answers[q][kIndex].p99Ms, 1e-6));
    }
    allP50.insert(allP50.end(), p50.begin(), p50.end());
    allP99.insert(allP99.end(), p99.begin(), p99.end());
    if (p50.empty()) {
      std::printf("summary\tclass ratio\t%s\tfts5_expert over index\t- (0 of %d queries agree)\n", name.c_str(),
                  answered);
      continue;
    }
    const double lowP50 = *std::min_element(p50.begin(), p50.end());
    const double lowP99 = *std::min_element(p99.begin(), p99.end());
    std::printf(
        "summary\tclass ratio\t%s\tfts5_expert over index\tp50 %.3g (lowest %.3g)\tp99 %.3g (lowest %.3g)"
        "\tover %zu of %d queries that agree\tthe index %s at p50\ttarget above 1: %s\n",
        name.c_str(), Median(p50), lowP50, Median(p99), lowP99, p50.size(), answered,
        Median(p50) < 1 ? "behind" : "ahead", lowP50 > 1 && lowP99 > 1 ? "met" : "not met");
  }
  std::printf("summary\tratio\tfts5_expert over index, agreeing queries\tp50 %.3g\tp99 %.3g\tover %zu queries\n",
              Median(allP50), Median(allP99), allP50.size());
}

struct Method {
  std::string name;
  std::unique_ptr<CSearchMethod> search;
  double buildSeconds = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: %s --corpus FILE --queries FILE [--out FILE] [--replicate N] [--runs N] [--methods LIST]\n"
                 "          [--caches warm|cold]\n"
                 "       %s --corpus FILE --queries FILE --growth N [--runs N] [--caches warm|cold]\n"
                 "       %s --corpus FILE --queries FILE --term-growth N [--runs N]\n",
                 argv[0], argv[0], argv[0]);
    return 2;
  }
  std::vector<std::string> lines;
  std::vector<std::string> queryLines;
  if (!ReadLines(options.corpus, &lines) || !ReadLines(options.queries, &queryLines)) {
    std::fprintf(stderr, "cannot read %s or %s\n", options.corpus.c_str(), options.queries.c_str());
    return 1;
  }
  std::vector<std::u16string> documents;
  int64_t corpusBytes = 0;
  int64_t corpusCharacters = 0;
  for (int copy = 0; copy < options.replicate; ++copy) {
    for (const std::string& line : lines) {
      documents.push_back(orvi::Utf8ToUtf16(line));
      corpusBytes += static_cast<int64_t>(line.size());
      for (char16_t unit : documents.back()) corpusCharacters += !orvi::IsLowSurrogateUnit(unit);
    }
  }
  lines.clear();
  std::vector<std::u16string> queries;
  std::vector<std::string> classes;  // by query
  std::string named;                 // the class a "# class:" line gave, empty for none
  for (const std::string& line : queryLines) {
    if (line.rfind(kClassLine, 0) == 0) named = line.substr(kClassLine.size());
    if (line.empty() || line[0] == '#') continue;
    queries.push_back(orvi::Utf8ToUtf16(line));
    classes.push_back(named.empty() ? QueryClass(queries.back()) : named);
  }

  // The index and the scan follow the character variants of the program's table.
  if (!CCharVariantMap::GetInstance(CCharVariantMap::kVariantFile)
           ->LoadFile(CString::FromUtf8(ORVI_SOURCE_DIR "/data/hztrans3.dat"))) {
    std::fprintf(stderr, "warning: no variant table; queries follow no variants\n");
  }
  const std::string work = bench::MakeWorkFolder("", "fulltext_bench");
  if (work.empty()) {
    std::perror("mkdtemp");
    return 1;
  }
  if (options.growth > 0) {
    const int result = RunGrowth(&documents, corpusBytes, corpusCharacters, queries, options.growth, options.runs,
                                 options.caches, work);
    std::filesystem::remove_all(work);
    return result;
  }
  std::filesystem::create_directory(work + "/index");
  if (options.termGrowth > 0) {
    const std::unique_ptr<CSearchMethod> index = MakeIndexSearch(work + "/index");
    const int result = index->Build(documents) ? RunTermGrowth(index.get(), documents, options.termGrowth, options.runs)
                                               : 1;
    std::filesystem::remove_all(work);
    return result;
  }

  std::vector<Method> methods;
  methods.push_back({"scan", std::make_unique<CScanSearch>()});
  methods.push_back({"index", MakeIndexSearch(work + "/index")});
  methods.push_back({"fts5_char", std::make_unique<CFts5Search>(Fts5Form::kPerCharacter, work + "/char.db")});
  methods.push_back({"fts5_trigram", std::make_unique<CFts5Search>(Fts5Form::kTrigram, work + "/trigram.db")});
  methods.push_back({"fts5_expert", std::make_unique<CFts5ExpertSearch>(work + "/expert.db")});
  for (Method& method : methods) {
    if (options.methods.find("," + method.name + ",") == std::string::npos) method.search.reset();
    if (!method.search) continue;
    const auto start = std::chrono::steady_clock::now();
    if (!method.search->Build(documents)) method.search.reset();
    method.buildSeconds = bench::SecondsSince(start);
    std::fprintf(stderr, "%s built in %.1f s\n", method.name.c_str(), method.buildSeconds);
  }

  const std::string loadBefore = bench::LoadAverage();
  std::FILE* out = options.out.empty() ? nullptr : std::fopen(options.out.c_str(), "w");
  std::printf("query");
  for (const Method& method : methods) std::printf("\t%s", method.name.c_str());
  for (const Method& method : methods) std::printf("\t%s ms median/p99", method.name.c_str());
  std::printf("\tdiffers from scan\tclass\tfts5_expert finds the index's\tfts5_expert over index p50/p99\n");
  std::vector<CSearchMethod*> built;
  for (const Method& method : methods) {
    if (method.search) built.push_back(method.search.get());
  }
  std::vector<std::vector<Answer>> answers;  // by query, then by method
  for (size_t q = 0; q < queries.size(); ++q) {
    const std::u16string& query = queries[q];
    const std::vector<Answer> asked = AskEach(built, query, options.runs, options.caches);
    std::vector<Answer>& row = answers.emplace_back();
    for (size_t m = 0, b = 0; m < methods.size(); ++m) row.push_back(methods[m].search ? asked[b++] : Answer{});
    std::string differs;
    for (size_t m = 1; m < methods.size(); ++m) {
      if (row[0].documents && row[m].documents && *row[m].documents != *row[0].documents) {
        differs += (differs.empty() ? "" : " ") + methods[m].name;
      }
    }
    std::printf("%s", orvi::Utf16ToUtf8(query).c_str());
    for (const Answer& answer : row) std::printf("\t%s", DocumentsCell(answer.documents).c_str());
    for (const Answer& answer : row) std::printf("\t%s", Milliseconds(answer).c_str());
    std::printf("\t%s\t%s\t%s\n", differs.empty() ? "-" : differs.c_str(), classes[q].c_str(),
                AnchorCells(row[kIndex], row[kExpert]).c_str());
    std::fflush(stdout);
    for (size_t m = 0; out && m < methods.size(); ++m) {
      if (!row[m].documents) continue;
      std::fprintf(out, "%s\t%s\t", orvi::Utf16ToUtf8(query).c_str(), methods[m].name.c_str());
      for (int32_t document : *row[m].documents) std::fprintf(out, " %d", document);
      std::fprintf(out, "\n");
    }
  }
  if (out) std::fclose(out);

  std::printf("\nsummary\tcorpus\t%zu documents\t%lld characters\t%lld UTF-8 bytes\treplicated %d times\n",
              documents.size(), static_cast<long long>(corpusCharacters), static_cast<long long>(corpusBytes),
              options.replicate);
  std::printf("summary\tcores\t%u\n", std::thread::hardware_concurrency());
  std::printf("summary\tload\tbefore the queries %s\tafter %s\n", loadBefore.c_str(), bench::LoadAverage().c_str());
  PrintCaches(options.caches);
  for (const Method& method : methods) {
    if (!method.search) {
      std::printf("summary\tbuild\t%s\t-\n", method.name.c_str());
      continue;
    }
    const int64_t bytes = method.search->IndexBytes();
    char perCharacter[32] = "-";
    if (bytes >= 0 && corpusCharacters > 0) {
      std::snprintf(perCharacter, sizeof perCharacter, "%.3f", static_cast<double>(bytes) / corpusCharacters);
    }
    std::printf("summary\tbuild\t%s\t%.3f s\t%.2f MB/s\t%s index bytes per character\n", method.name.c_str(),
                method.buildSeconds, static_cast<double>(corpusBytes) / 1e6 / method.buildSeconds, perCharacter);
  }
  for (size_t m = 1; m < methods.size(); ++m) {
    int both = 0;
    int equal = 0;
    for (const std::vector<Answer>& row : answers) {
      if (!row[0].documents || !row[m].documents) continue;
      ++both;
      equal += *row[0].documents == *row[m].documents;
    }
    std::printf("summary\tagreement\t%s with scan\t%d of %d queries find the same documents\n", methods[m].name.c_str(),
                equal, both);
  }
  // How many times faster than each FTS5 form: the median over the queries both answer of the
  // per-query ratio of median times, and of p99 times.
  for (size_t m = 0; m < methods.size(); ++m) {
    for (size_t fts = 0; fts < methods.size(); ++fts) {
      if (methods[m].name.rfind("fts5", 0) == 0 || methods[fts].name.rfind("fts5", 0) != 0) continue;
      std::vector<double> p50;
      std::vector<double> p99;
      int differ = 0;
      for (const std::vector<Answer>& row : answers) {
        if (!row[m].documents || !row[fts].documents) continue;
        p50.push_back(row[fts].medianMs / std::max(row[m].medianMs, 1e-6));
        p99.push_back(row[fts].p99Ms / std::max(row[m].p99Ms, 1e-6));
        differ += *row[m].documents != *row[fts].documents;
      }
      if (p50.empty()) {
        std::printf("summary\tratio\t%s over %s\t-\n", methods[fts].name.c_str(), methods[m].name.c_str());
      } else {
        std::printf("summary\tratio\t%s over %s\tp50 %.3g\tp99 %.3g\tover %zu queries, %d with other documents\n",
                    methods[fts].name.c_str(), methods[m].name.c_str(), Median(p50), Median(p99), p50.size(), differ);
      }
    }
  }
  PrintClassRatios(answers, classes);
  methods.clear();
  std::filesystem::remove_all(work);
  return 0;
}
