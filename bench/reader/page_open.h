// Opening a page in the reader view, from the reply in hand to the first painted frame of the
// page view, beside Qt drawing the same content (QTextDocument for the text, QImage for the
// picture) into an image of the view's size.
//
// The opens run through COrviReaderDoc::OpenLocation in a COrviReaderView of the screen's size,
// over a connection that hands out replies already in hand, and end when the page view's paint
// event is done in the event loop. The text page is the page benchmark's vertical page of 2,400
// characters (bench/page/bench_page.h); the picture page a scanned-page reply made here: a
// one-bit A4 page at 300 dpi with columns of strokes, as a BMP, on a page of one image block.
// The page is opened once, untimed, before: the reader has shown pages before.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/cstring.h"

struct CPageOpenSamples {
  std::vector<double> orviMs;
  std::vector<double> loadMs;   // of orviMs: to the open's return (the page built, laid out, the views placed)
  std::vector<double> paintMs;  // of orviMs: the first paint event and the frame's flush
  std::vector<double> anchorMs;
  std::string content;  // what the page holds
};

class CPageOpenBench {
 public:
  CPageOpenBench();
  ~CPageOpenBench();

  // The display settings of programFolder (ending in a separator), the view shown, the first
  // open done. False with *problem when that open fails.
  bool Prepare(const CString& programFolder, std::string* problem);
  // runs opens of each page; empty samples when an open fails, with *problem.
  CPageOpenSamples TextPage(int runs, std::string* problem);
  CPageOpenSamples PicturePage(int runs, std::string* problem);
  // The growth of this process's VmRSS, in MB, from before the view was made to now.
  double ResidentGrowthMb() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};
