// The store compression command and its worker: asks when the store's redundancy makes it
// worth it, clears the page, re-imports the packages one by one under a progress dialog that
// cannot stop, rebuilds the tree, and names every package that failed in a result dialog. A
// read-only library gets only the message of StoreMayChange, before anything is asked.
// User-interface thread, but for the worker.
#pragma once

#include <functional>

#include "platform/cstring.h"
#include "ui/jobs/work_item.h"

class CDataSource;
class CUiTexts;
class QWidget;

struct CCompressStoreHost {
  CDataSource* connection = nullptr;
  const CUiTexts* texts = nullptr;
  QWidget* parent = nullptr;
  std::function<void()> clearPage;
  std::function<void()> rebuildTree;
};

void CompressStore(const CCompressStoreHost& host);

// The worker: one status message per package, then "Need Time %d". The failed steps go into
// item.m_jobText as a result table under titleRow (empty when every step succeeded), and a row
// named notSavedName when the store could not be written out afterwards.
unsigned CompressStoreProc(CWorkItem& item, CDataSource& connection, const CString& titleRow,
                           const CString& notSavedName);

// The question asked before compressing, for redundancy r in tenths.
CString CompressQuestion(int redundancy);
