// jobs_bench: the reader's jobs inside the whole reader (bench/reader/reader_in_process.h),
// offline on a private copy of the sample library that bench/jobs/run.sh prepares.
//
//   import   each sample book as its text e-book and image e-book (written beforehand, under new
//            DOIs each run): the transfer (UploadEbook: a new transfer, the pieces through the
//            upload cache) apart from the indexing (ImportUploadedEbook), in MB/s of e-book
//            bytes; beside std::filesystem::copy_file of the same files.
//   count    the word frequency of the sample books: the whole count (CountBookCharacters), the
//            chapters' requests and replies alone (ForEachChapterText keeping the texts, the tables
//            of contents read before) and the counting alone (CCharacterCounts::AddText over the
//            kept texts), in MB/s of the texts' UTF-8 bytes; beside a plain loop counting the same
//            code points into an array.
//   print    the print command on the first page of the Analects into a PDF file (the page asked
//            for again, laid out in a holder of its own and drawn on the printer); beside
//            QTextDocument printing the same reply, read as rich text, into a PDF file.
// p50/p99 of --runs runs (5 by default) after one untimed run.
//
// Usage: jobs_bench --package FOLDER [--runs N]   (FOLDER: the unpacked chinese-poetry package)
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTextDocument>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/latency.h"
#include "bench/reader/reader_in_process.h"
#include "common/file_util.h"
#include "common/path_text.h"
#include "platform/gui/font_substitutions.h"
#include "platform/paths.h"
#include "service/client/data_source.h"
#include "service/local/ebook_upload.h"
#include "tools/book_package/package_writers.h"
#include "tools/sample_library/sample_books.h"
#include "ui/doc/document.h"
#include "ui/jobs/word_frequency.h"
#include "ui/platform/qt_text.h"

namespace {

constexpr char16_t kPrintedTitle[] = u"論語//学而篇";
constexpr char16_t kPrintedPage[] = u"lunyu/c1:p1";

struct Options {
  CString package;
  int runs = 5;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--package") {
      options->package = CString::FromUtf8(value + "/");
    } else if (name == "--runs") {
      options->runs = std::max(1, std::atoi(value.c_str()));
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && !options->package.IsEmpty();
}

template <class Step>
double TimeMs(Step step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return bench::SecondsSince(start) * 1e3;
}

// MB/s of bytes in the median of ms.
double Rate(double bytes, const std::vector<double>& ms) {
  return bytes / (1024.0 * 1024.0) / (bench::Percentile(ms, 0.5) / 1e3);
}

void PrintRate(const char* what, double bytes, const std::vector<double>& ms, const std::vector<double>& anchorMs) {
  std::printf("summary\t%s, p50/p99\t%s ms\t%.1f MB/s", what, bench::Cell(ms).c_str(), Rate(bytes, ms));
  if (!anchorMs.empty()) {
    std::printf("\tanchor %s ms\t%.1f MB/s\t%.2fx", bench::Cell(anchorMs).c_str(), Rate(bytes, anchorMs),
                bench::Percentile(ms, 0.5) / bench::Percentile(anchorMs, 0.5));
  }
  std::printf("\tno target set\n");
}

// ---- import ----

struct CImportSamples {
  std::vector<double> transferMs;
  std::vector<double> indexMs;
  std::vector<double> copyMs;
  double bytes = 0;  // of one run
};

// The sample book under a DOI of its own for run.
CBookPackage Renamed(const CBookPackage& book, const CSampleBook& sample, int run) {
  CBookPackage renamed = book;
  renamed.doi = FormatText(u"%s_run%d", sample.doi, run + 1);
  renamed.metadataXml = MakeBookMetadataXml({renamed.doi, sample.title, sample.creator, sample.classPath, renamed.doi});
  return renamed;
}

// The sample books read from the package, in the order of SampleBooks.
bool ReadSampleBooks(const CString& package, std::vector<CBookPackage>* books, std::string* problem) {
  for (const CSampleBook& sample : SampleBooks()) {
    CString why;
    books->emplace_back();
    if (ReadSampleBook(package, sample, &books->back(), &why) != 0) {
      *problem = why.ToUtf8();
      return false;
    }
  }
  return true;
}

bool MeasureImport(CDataSource& connection, const std::vector<CBookPackage>& books, int runs, CImportSamples* samples,
                   std::string* problem) {
  const std::string copies = ToFsPath(orvi::CreateTempFile(u".copy"));
  for (int run = -1; run < runs; ++run) {
    double transferMs = 0;
    double indexMs = 0;
    double copyMs = 0;
    double bytes = 0;
    for (size_t b = 0; b < books.size(); ++b) {
      CBookPackage text = Renamed(books[b], SampleBooks()[b], run);
      const CBookPackage images = SplitImagePackage(&text);
      for (const CBookPackage* package : {const_cast<const CBookPackage*>(&text), &images}) {
        const CString ebook = orvi::CreateTempFile(u".okb");
        if (ebook.IsEmpty() || WriteBookPackage(*package, PackageFormat::kEbook, ebook) != 0) {
          *problem = "cannot write the e-book of " + package->doi.ToUtf8();
          return false;
        }
        bytes += static_cast<double>(std::filesystem::file_size(ToFsPath(ebook)));
        CEbookUpload upload;
        int status = 0;
        transferMs += TimeMs([&] { status = UploadEbook(connection, ebook, upload); });
        if (status == 0) indexMs += TimeMs([&] { status = ImportUploadedEbook(connection, upload); });
        copyMs += TimeMs([&] {
          std::filesystem::copy_file(ToFsPath(ebook), copies, std::filesystem::copy_options::overwrite_existing);
        });
        ForceDeleteFile(ebook);
        if (status != 0) {
          *problem = "the import of " + package->doi.ToUtf8() + " answered " + std::to_string(status);
          return false;
        }
      }
    }
    if (run < 0) continue;
    samples->transferMs.push_back(transferMs);
    samples->indexMs.push_back(indexMs);
    samples->copyMs.push_back(copyMs);
    samples->bytes = bytes;
  }
  std::filesystem::remove(copies);
  return true;
}

// ---- word count ----

struct CCountSamples {
  std::vector<double> wholeMs;
  std::vector<double> fetchMs;
  std::vector<double> countMs;
  std::vector<double> plainMs;
  double bytes = 0;
};

// The anchor: code points counted into an array, surrogate pairs joined, in one pass.
void CountPlainly(const std::vector<CString>& texts, std::vector<int>* counts) {
  for (const CString& text : texts) {
    const std::u16string_view units = text.view();
    for (size_t i = 0; i < units.size(); ++i) {
      uint32_t c = units[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
      }
      if (c < counts->size()) ++(*counts)[c];
    }
  }
}

bool MeasureCount(const CString& version, int runs, CCountSamples* samples, std::string* problem) {
  std::vector<std::pair<CString, std::vector<CString>>> books;
  for (const CSampleBook& sample : SampleBooks()) {
    books.emplace_back(sample.doi, std::vector<CString>());
    if (!FetchChapterIds(sample.doi, &books.back().second)) {
      *problem = "the table of contents of " + books.back().first.ToUtf8() + " could not be fetched";
      return false;
    }
  }
  for (int run = -1; run < runs; ++run) {
    bool whole = true;
    CCharacterCounts counts;
    const double wholeMs = TimeMs([&] {
      for (const auto& [doi, chapters] : books) whole = CountBookCharacters(doi, version, counts) && whole;
    });
    std::vector<CString> texts;
    const double fetchMs = TimeMs([&] {
      for (const auto& [doi, chapters] : books) {
        whole = ForEachChapterText(doi, chapters, version, [&](const CString& text) { texts.push_back(text); }) &&
                whole;
      }
    });
    CCharacterCounts alone;
    const double countMs = TimeMs([&] {
      for (const CString& text : texts) alone.AddText(text);
    });
    std::vector<int> plain(0x30000, 0);
    const double plainMs = TimeMs([&] { CountPlainly(texts, &plain); });
    if (!whole || texts.empty() || alone.ToText() != counts.ToText()) {
      *problem = "a book was not counted whole, or the kept texts count otherwise";
      return false;
    }
    if (run < 0) continue;
    samples->wholeMs.push_back(wholeMs);
    samples->fetchMs.push_back(fetchMs);
    samples->countMs.push_back(countMs);
    samples->plainMs.push_back(plainMs);
    samples->bytes = 0;
    for (const CString& text : texts) samples->bytes += static_cast<double>(text.ToUtf8().size());
  }
  return true;
}

// ---- print ----

struct CPrintSamples {
  std::vector<double> printMs;
  std::vector<double> anchorMs;
  int64_t pdfBytes = 0;
  int64_t anchorPdfBytes = 0;
};

bool MeasurePrint(CReaderInProcess& reader, int runs, CPrintSamples* samples, std::string* problem) {
  CMainFrame& frame = reader.Frame();
  if (frame.GetReaderDoc()->OpenLocation(kPrintedTitle, kPrintedPage, ScrollRequest::kKeep, MatchOperation::kFirst) !=
      0) {
    *problem = "the printed page did not open";
    return false;
  }
  SettleEvents();
  const CString request = PageRequestText(kPrintedPage, u"", frame.App().GetDefaultVersion());
  CString contentType;
  CString reply;
  if (CDataSource::SendUserRequest(request, contentType, reply) != 0) {
    *problem = "the printed page's request failed";
    return false;
  }
  const QString pdf = ToQString(orvi::CreateTempFile(u".pdf"));
  const QString anchorPdf = ToQString(orvi::CreateTempFile(u".pdf"));
  frame.SetPrintDialog([&pdf](QPrinter* printer) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    return true;
  });
  for (int run = -1; run < runs; ++run) {
    QFile::remove(pdf);
    const double printMs = TimeMs([&] { frame.OnPrintPage(); });
    const double anchorMs = TimeMs([&] {
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(anchorPdf);
      QTextDocument document;
      document.setHtml(ToQString(reply));
      document.print(&printer);
    });
    samples->pdfBytes = QFileInfo(pdf).size();
    samples->anchorPdfBytes = QFileInfo(anchorPdf).size();
    if (samples->pdfBytes <= 0 || !reader.Messages().empty()) {
      *problem = reader.Messages().empty() ? "the print wrote no PDF" : reader.Messages().front().ToUtf8();
      return false;
    }
    if (run < 0) continue;
    samples->printMs.push_back(printMs);
    samples->anchorMs.push_back(anchorMs);
  }
  QFile::remove(pdf);
  QFile::remove(anchorPdf);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: %s --package FOLDER [--runs N]\n", argv[0]);
    return 2;
  }
  QApplication qt(argc, argv);
  InstallFontSubstitutions();
  CReaderInProcess reader;
  std::string problem;
  CImportSamples import;
  CCountSamples count;
  CPrintSamples print;
  std::vector<CBookPackage> books;
  if (!ReadSampleBooks(options.package, &books, &problem) || !reader.Start(&problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  if (!MeasureCount(reader.App().GetDefaultVersion(), options.runs, &count, &problem) ||
      !MeasureImport(*reader.App().GetDataSource(), books, options.runs, &import, &problem) ||
      !MeasurePrint(reader, options.runs, &print, &problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  std::printf(
      "The reader's jobs, the whole reader in this process, offline on a copy of the sample library, "
      "offscreen, %d runs; ratios of this run: reader / anchor (the medians)\n",
      options.runs);
  std::printf("summary\timport of the sample books' %zu e-books, %.2f MB a run\n", 2 * SampleBooks().size(),
              import.bytes / (1024.0 * 1024.0));
  PrintRate("import: the transfer (UploadEbook) beside copy_file", import.bytes, import.transferMs, import.copyMs);
  PrintRate("import: the indexing (ImportUploadedEbook)", import.bytes, import.indexMs, {});
  std::printf("summary\tword count of the sample books, %.2f MB of text (UTF-8)\n", count.bytes / (1024.0 * 1024.0));
  PrintRate("word count: the whole (CountBookCharacters)", count.bytes, count.wholeMs, {});
  PrintRate("word count: the chapters' requests alone (ForEachChapterText)", count.bytes, count.fetchMs, {});
  PrintRate("word count: the counting alone (AddText) beside a plain array count", count.bytes, count.countMs,
            count.plainMs);
  std::printf(
      "summary\tprint one page of the Analects into PDF (the print command), p50/p99\t%s ms (%lld bytes)"
      "\tanchor %s ms (%lld bytes)\t%.2fx\tno target set\n",
      bench::Cell(print.printMs).c_str(), static_cast<long long>(print.pdfBytes), bench::Cell(print.anchorMs).c_str(),
      static_cast<long long>(print.anchorPdfBytes),
      bench::Percentile(print.printMs, 0.5) / bench::Percentile(print.anchorMs, 0.5));
  return 0;
}
