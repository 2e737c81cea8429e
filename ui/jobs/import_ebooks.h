// The e-book import: its worker, which checks each chosen ".okb" file, uploads it and has the
// connection import it, with one report row per file; and the command, which asks for the
// files, runs the worker under a progress dialog, rebuilds the tree and shows the report.
// The command runs on the user-interface thread, the worker on its own.
#pragma once

#include <functional>
#include <vector>

#include "platform/cstring.h"
#include "ui/jobs/work_item.h"

class CDataSource;
class CUiTexts;
class QWidget;

// True when path ends in ".okb", ASCII case ignored.
bool IsEbookPath(const CString& path);

// The names of the ".okb" files (case ignored) directly in folder, in ordinal order; none
// when the folder cannot be listed.
std::vector<CString> ListEbookNames(const CString& folder);

// The worker: one row per path of item.m_itemTexts until the cancel flag is set, each book
// imported flushed at once, then the last flush and "Need Time %d". A row "store_not_saved"
// with the first failing flush's error text ends the report when any flush failed.
unsigned ImportEbooksProc(CWorkItem& item, CDataSource& connection, const CUiTexts& texts);

struct CImportEbooksHost {
  CDataSource* connection = nullptr;
  const CUiTexts* texts = nullptr;
  QWidget* parent = nullptr;
  std::function<void()> rebuildTree;
};

// The command: the file dialog, the job, the tree rebuilt and the report; in a read-only
// library only the message of StoreMayChange, before the dialog.
void ImportEbooks(const CImportEbooksHost& host);
