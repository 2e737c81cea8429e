// CWorkItem: what a long job's worker is given. The command makes it and keeps it: the job's
// dialog joins its worker before it returns, so the command may read the item afterwards
// (the word frequency takes its table from m_jobText).
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "platform/cstring.h"

class CJobChannel;

struct CWorkItem {
  // Where the worker sends its progress messages; set by the dialog that starts the worker.
  CJobChannel* m_notify = nullptr;
  // One input per unit of work: e-book paths for the import, book DOIs for the word frequency.
  std::vector<CString> m_itemTexts;
  int m_overwriteBooks = 0;
  // The full-text expression for similar keywords; the finished table for the word frequency.
  CString m_jobText;
  // Set by the stop button (or by closing a dialog whose worker still runs); the cancellable
  // workers test it before each unit of work. A fresh item starts cleared.
  std::atomic<bool> m_cancelRequested = false;
};

// The worker procedure of a job. Runs on the worker thread.
using WorkerProc = std::function<unsigned(CWorkItem& item)>;
