// An SQLite VFS over the file layer, so that the databases the system keeps ("history.mdb",
// the daily log databases) are read and written through GetFileSystem() like every other
// file, and the fault-injecting double of the tests covers them.
//
// What it offers SQLite: the rollback journal (no WAL, no memory mapping, no shared memory),
// files named by the caller (no temporary files: connections keep them in memory), and file
// locks kept in a table of this process, keyed by the path as given. The system's stores are
// used by one process at a time, so no lock is taken across processes. Paths are used as given
// (UTF-8, '/'), so one database is always opened under one spelling of its path.
#pragma once

namespace orvi {

// The VFS's name for sqlite3_open_v2, registered (not as the default) on the first call.
// Any thread.
const char* FileLayerVfsName();

}  // namespace orvi
