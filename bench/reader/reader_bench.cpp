// reader_bench: the reader's start-up, page opening and memory, offline on a prepared sample
// library (bench/reader/run.sh prepares it and the profile), beside a minimal Qt program.
//
//   start    orvi_reader --offline spawned --runs times, from just before the spawn to its idle
//            marker (ORVI_EXIT_WHEN_IDLE=1: the maximised main window painted and the event
//            loop idle), beside reader_anchor (a maximised empty QMainWindow), the two
//            alternating, after one untimed start of each: the files are in the page cache.
//   dropped  the same starts, each after the kernel's file caches are dropped (sync, then 3 into
//            /proc/sys/vm/drop_caches, which needs root; the row says why when it cannot run):
//            the programs, libraries, fonts and the library's files all read from the disk.
//   open     a text page and a picture page opened --open-runs times through the document in the
//            reader view, from the reply in hand to the page view's first paint, with the open's
//            return and the paint event apart (bench/reader/page_open.h),
//            beside QTextDocument and QImage drawing the same content into an image of the
//            view's size. Then the same opens again under a full CPU load that the run makes
//            itself (bench/cpu_load.h: a spinning thread per hardware thread), the target
//            stated against them as it stands. (The local store answers a chapter's page
//            request with the e-book markup of the whole chapter and no page table, which the
//            page builder does not read, so no chapter of the sample library opens as a page yet.)
//   memory   VmRSS of orvi_reader at its idle marker after start (the most of the runs), plus
//            what this process's VmRSS grew by from before the reader view was made to after
//            the page opens, the page still shown; beside reader_anchor's VmRSS at its marker.
//
// Usage: reader_bench --reader PATH --anchor PATH [--runs N] [--open-runs N] [--dropped-runs N]
// The folders are the reader's own: ORVI_PROGRAM_DIR, ORVI_DATA_DIR and the profile of $HOME.
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/cpu_load.h"
#include "bench/latency.h"
#include "bench/reader/child_run.h"
#include "bench/reader/page_open.h"
#include "platform/gui/font_substitutions.h"
#include "platform/paths.h"
#include "ui/dialogs/program_pictures.h"
#include "ui/platform/idle_marker.h"

namespace {

constexpr double kStartTargetSeconds = 2;
constexpr double kOpenTargetMs = 20;
constexpr double kMemoryTargetMb = 150;
constexpr double kChildLimitSeconds = 30;

struct Options {
  std::string reader;
  std::string anchor;
  int runs = 10;
  int droppedRuns = 5;  // each drop slows every process on the machine for a while
  int openRuns = 101;   // a p99 of fewer runs is their slowest
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--reader") {
      options->reader = value;
    } else if (name == "--anchor") {
      options->anchor = value;
    } else if (name == "--runs") {
      options->runs = std::max(1, std::atoi(value.c_str()));
    } else if (name == "--open-runs") {
      options->openRuns = std::max(1, std::atoi(value.c_str()));
    } else if (name == "--dropped-runs") {
      options->droppedRuns = std::max(0, std::atoi(value.c_str()));
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && !options->reader.empty() && !options->anchor.empty();
}

const char* Verdict(double value, double target) { return value < target ? "met" : "not met"; }

// Seconds to milliseconds.
std::vector<double> Ms(const std::vector<CChildRun>& runs) {
  std::vector<double> ms;
  for (const CChildRun& run : runs) ms.push_back(run.seconds * 1e3);
  return ms;
}

std::vector<double> Resident(const std::vector<CChildRun>& runs) {
  std::vector<double> mb;
  for (const CChildRun& run : runs) {
    if (run.residentMb > 0) mb.push_back(run.residentMb);
  }
  return mb;
}

// One start of the program to its marker; false (said on stderr) when it failed.
bool Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& marker,
           std::vector<CChildRun>* runs) {
  CChildRun run = RunToIdle(program, arguments, {std::string(kIdleMarkerVariable) + "=" + marker}, kChildLimitSeconds);
  if (!run.marked || run.exitStatus != 0) {
    std::fprintf(stderr, "%s: %s (exit status %d)\n", program.c_str(),
                 run.problem.empty() ? "ended badly" : run.problem.c_str(), run.exitStatus);
    return false;
  }
  if (runs != nullptr) runs->push_back(run);
  return true;
}

// Writes the dirty pages out and drops the kernel's page cache, dentries and inodes; false with
// *problem when it cannot (not root, or /proc/sys read-only in a container).
bool DropFileCaches(std::string* problem) {
  sync();
  std::ofstream control("/proc/sys/vm/drop_caches");
  control << "3\n";
  control.close();
  if (!control) *problem = "/proc/sys/vm/drop_caches cannot be written (needs root)";
  return static_cast<bool>(control);
}

// The starts of each program after the file caches are dropped, alternating; false when a start
// failed. *problem says why no drop could be made (the rows are then empty).
bool DroppedStarts(const Options& options, std::vector<CChildRun>* reader, std::vector<CChildRun>* anchor,
                   std::string* problem) {
  const std::vector<std::string> offline{"--offline"};
  for (int run = 0; run < options.droppedRuns; ++run) {
    if (!DropFileCaches(problem)) return true;
    if (!Start(options.reader, offline, "1", reader)) return false;
    if (!DropFileCaches(problem)) return true;
    if (!Start(options.anchor, {}, "1", anchor)) return false;
  }
  return true;
}

void PrintStart(const char* what, const std::vector<CChildRun>& reader, const std::vector<CChildRun>& anchor) {
  const std::vector<double> readerMs = Ms(reader);
  const std::vector<double> anchorMs = Ms(anchor);
  std::printf(
      "summary\t%s start to the maximised window painted and idle, p50/p99 of %zu\t%s ms\tanchor %s ms"
      "\t%.2fx\ttarget p99 < %.0f s: %s\tload %s\n",
      what, readerMs.size(), bench::Cell(readerMs).c_str(), bench::Cell(anchorMs).c_str(),
      bench::Percentile(readerMs, 0.5) / bench::Percentile(anchorMs, 0.5), kStartTargetSeconds,
      Verdict(bench::Percentile(readerMs, 0.99) / 1e3, kStartTargetSeconds), bench::LoadAverage().c_str());
}

// condition follows the row's name: "" or how the machine was loaded.
void PrintOpen(const char* what, const CPageOpenSamples& samples, const std::string& condition = "") {
  const double orvi = bench::Percentile(samples.orviMs, 0.99);
  std::printf(
      "summary\topen a %s page (%s), reply in hand to first paint, p50/p99%s\t%s ms (the open's return %s, "
      "the paint %s)\tanchor %s ms\t%.2fx\ttarget p99 < %.0f ms: %s\tload %s\n",
      what, samples.content.c_str(), condition.c_str(), bench::Cell(samples.orviMs).c_str(),
      bench::Cell(samples.loadMs).c_str(), bench::Cell(samples.paintMs).c_str(), bench::Cell(samples.anchorMs).c_str(),
      bench::Percentile(samples.orviMs, 0.5) / bench::Percentile(samples.anchorMs, 0.5), kOpenTargetMs,
      Verdict(orvi, kOpenTargetMs), bench::LoadAverage().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: %s --reader PATH --anchor PATH [--runs N] [--open-runs N] [--dropped-runs N]\n",
                 argv[0]);
    return 2;
  }
  // Without its start picture the reader shows a message box, which offscreen nobody closes.
  if (LoadProgramPicture(orvi::GetProgramFolder(), kSplashPicture).isNull()) {
    std::fprintf(stderr, "%s holds no start picture: build the target orvi_picture_container\n",
                 (orvi::GetProgramFolder() + kPictureContainer).ToUtf8().c_str());
    return 1;
  }
  const std::vector<std::string> offline{"--offline"};
  // One untimed start of each: the profile's first-run copies are done, the files are cached.
  if (!Start(options.reader, offline, "1", nullptr) || !Start(options.anchor, {}, "1", nullptr)) return 1;
  std::vector<CChildRun> reader;
  std::vector<CChildRun> anchor;
  for (int run = 0; run < options.runs; ++run) {
    if (!Start(options.reader, offline, "1", &reader) || !Start(options.anchor, {}, "1", &anchor)) return 1;
  }
  std::vector<CChildRun> droppedReader;
  std::vector<CChildRun> droppedAnchor;
  std::string dropProblem = "--dropped-runs 0";
  if (!DroppedStarts(options, &droppedReader, &droppedAnchor, &dropProblem)) return 1;

  QApplication qt(argc, argv);
  InstallFontSubstitutions();
  CPageOpenBench open;
  std::string problem;
  if (!open.Prepare(orvi::GetProgramFolder(), &problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  const CPageOpenSamples text = open.TextPage(options.openRuns, &problem);
  const CPageOpenSamples picture = text.orviMs.empty() ? CPageOpenSamples{}
                                                       : open.PicturePage(options.openRuns, &problem);
  if (picture.orviMs.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  CPageOpenSamples loadedText;
  CPageOpenSamples loadedPicture;
  int busyThreads = 0;
  {
    const bench::CCpuLoad load;
    busyThreads = load.Threads();
    loadedText = open.TextPage(options.openRuns, &problem);
    if (!loadedText.orviMs.empty()) loadedPicture = open.PicturePage(options.openRuns, &problem);
  }
  if (loadedPicture.orviMs.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }

  std::printf(
      "Offline on the sample library, offscreen; %d warm starts, %d after dropped caches, %d opens of "
      "each page; ratios of this run: reader / anchor (the medians)\n",
      options.runs, options.droppedRuns, options.openRuns);
  PrintStart("warm (files cached)", reader, anchor);
  if (droppedReader.empty() || droppedAnchor.empty()) {
    std::printf("summary\tcold start after the file caches are dropped\tnot run: %s\n", dropProblem.c_str());
  } else {
    PrintStart("cold (file caches dropped)", droppedReader, droppedAnchor);
  }
  PrintOpen("text", text);
  PrintOpen("picture", picture);
  const std::string loaded = ", under a full CPU load (" + std::to_string(busyThreads) + " busy threads)";
  PrintOpen("text", loadedText, loaded);
  PrintOpen("picture", loadedPicture, loaded);
  const std::vector<double> readerMb = Resident(reader);
  const std::vector<double> anchorMb = Resident(anchor);
  if (readerMb.empty() || anchorMb.empty()) {
    std::fprintf(stderr, "the resident memory could not be read at the marker\n");
    return 1;
  }
  const double started = *std::max_element(readerMb.begin(), readerMb.end());
  const double page = open.ResidentGrowthMb();
  const double anchorMedian = bench::Percentile(anchorMb, 0.5);
  std::printf(
      "summary\tresident memory after start and one opened page\t%.1f MB (start %.1f, the page %.1f)"
      "\tanchor %.1f MB\t%.2fx\ttarget < %.0f MB: %s\n",
      started + page, started, page, anchorMedian, (started + page) / anchorMedian, kMemoryTargetMb,
      Verdict(started + page, kMemoryTargetMb));
  return 0;
}
