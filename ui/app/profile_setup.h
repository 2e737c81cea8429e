// The per-user folder's first-run set-up and the offline data folder.
#pragma once

#include "platform/cstring.h"

// Deletes what saves killed before their end left in folder (not below it): the replacing
// writer's temporaries (orvi::RemoveLeftTemporaries), never another file. At start-up, before
// anything of the folder is read or written.
void RemoveLeftoversOfKilledSaves(const CString& folder);

// Makes the per-user folder (ending in a separator), removes what killed saves left in it and in
// its "html" (RemoveLeftoversOfKilledSaves), and copies into it what is missing there:
// "config.xml" (mode 0600) from the program folder's template, "context.xml" from
// "etc/context.xml" and, when "html/blank.htm" is missing, the "html" folder with the files
// of the program's "data/html" that it lacks. The settings files are written as UTF-16LE with
// the byte-order mark. What exists is never copied over, so a second start copies nothing; an
// existing "config.xml" that group or others may use is narrowed to 0600.
// False when the folder cannot be made or a copy fails (what was copied stays).
bool SetUpProfileFolder(const CString& programFolder, const CString& profileFolder);

// The folder of the offline store (ending in a separator): $ORVI_DATA_DIR when it is set and not
// empty, a relative one taken in the current folder (orvi::AbsolutePath); else the program's "data/" when this user may
// write there; else "data/" in the per-user folder, copied from the program's at the first run. Empty when that copy
// fails.
CString ResolveDataFolder(const CString& programFolder, const CString& profileFolder);
