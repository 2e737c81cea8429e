// Where the program's files and the user's files live, and private temporary files.
//
// Folders are returned as the system's texts ending in '/'. Every function may be
// called from any thread, provided nothing changes the environment meanwhile.
#pragma once

#include "platform/cstring.h"

namespace orvi {

// The name of the per-user folder inside the user's home folder.
inline constexpr char16_t kProfileFolderName[] = u"Dorat_OrviReader";

// The program folder, which holds etc/, data/, xslt/ and html/: the value of the
// environment variable ORVI_PROGRAM_DIR when it is set and not empty (in the build
// tree the data files are in the source tree, not beside the executable, so runs from
// there set it to the source folder); otherwise the folder of the running executable
// (/proc/self/exe), where an installation puts them. Empty when neither can be read.
CString GetProgramFolder();

// path, a file-layer path text, when it is absolute or empty; a relative one in the current
// folder (that folder, '/', path), the current folder read now; path itself when it cannot be read.
CString AbsolutePath(const CString& path);

// The user's home folder: $USERPROFILE when set and not empty, otherwise $HOME; empty
// when neither is set.
CString GetUserHomeFolder();

// The per-user folder: kProfileFolderName inside GetUserHomeFolder(); empty when the
// home folder is unknown. Not created here.
CString GetProfileFolder();

// The folder of private temporary files, "tmp" inside the per-user folder, readable
// only by its owner (0700). It is made, with the per-user folder, when missing, and an
// existing one is refused unless it is a real folder owned by this user. Empty on failure.
CString GetPrivateTempFolder();

// Creates a new empty file with a unique name ending in suffix in the private temporary
// folder and returns its path; empty on failure. The caller owns the file and deletes it.
// Use it in place of fixed names such as "temp.dat", which other processes and threads
// could clash with or plant links at.
CString CreateTempFile(const CString& suffix = CString());

}  // namespace orvi
