// CProgressReporter: the report lines of one unit of work (the e-book import's file), sent
// to the job's dialog. Worker thread.
#pragma once

#include "platform/cstring.h"

class CJobChannel;

class CProgressReporter {
 public:
  CProgressReporter(CJobChannel* channel, CString name) : m_channel(channel), m_name(std::move(name)) {}

  // With kJobStatus the status line of the name and text; with any other message the report
  // row of the name and text. Returns once the dialog has handled it.
  void SendRow(int message, const CString& text, int position) const;

 private:
  CJobChannel* m_channel;
  CString m_name;
};
