// The accelerator tables of res/accelerators.xml: which keys give which command in the window
// of each menu resource.
#pragma once

#include <QKeySequence>
#include <vector>

#include "platform/cstring.h"

struct CAccelerator {
  QKeySequence key;
  int command = 0;
};

// The name of the accelerators file in res/.
inline constexpr char16_t kAcceleratorsFileName[] = u"accelerators.xml";

// Reads accelerator table id (the id of its window menu) from the file at path, entries in file
// order. 0 with *table filled; status::kFileNotFound or status::kXmlDamaged for the file (see
// LoadResourceFile); status::kSystemFileWrong when the file does not list the table or an entry
// is malformed: no command, a key text that is not exactly one key Qt knows, a table list naming
// a table the file does not have, or a key given twice in one table. *table is unchanged on
// failure. Any thread.
int LoadAcceleratorTable(const CString& path, int id, std::vector<CAccelerator>* table);
