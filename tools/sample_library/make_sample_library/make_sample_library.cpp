// orvi_make_sample_library: builds the offline mode's sample library, or completes it.
//
//   orvi_make_sample_library PACKAGE_FOLDER DATA_FOLDER
//
// PACKAGE_FOLDER is the npm package chinese-poetry unpacked (holding dist/ and LICENSE),
// DATA_FOLDER the store folder the reader's offline mode opens. The account file goes into the
// per-user folder ("Dorat_OrviReader" in $USERPROFILE, else $HOME). Exit status: 0 done;
// 1 a step failed (the reason on stderr); 2 wrong arguments.
#include <cstdio>

#include "common/path_pieces.h"
#include "platform/paths.h"
#include "platform/utf.h"
#include "tools/sample_library/sample_library.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orvi_make_sample_library PACKAGE_FOLDER DATA_FOLDER\n");
    return 2;
  }
  CSampleLibraryFolders folders;
  folders.packageFolder = AddBackslash(CString::FromUtf8(argv[1]));
  folders.dataFolder = AddBackslash(CString::FromUtf8(argv[2]));
  folders.profileFolder = AddBackslash(orvi::GetProfileFolder());
  folders.programFolder = AddBackslash(orvi::GetProgramFolder());
  if (folders.profileFolder.GetLength() <= 1) {
    std::fprintf(stderr, "no home folder: set HOME\n");
    return 1;
  }
  CSampleLibraryReport report;
  CString problem;
  if (BuildSampleLibrary(folders, &report, &problem) != 0) {
    std::fprintf(stderr, "sample library: %s\n", orvi::Utf16ToUtf8(problem).c_str());
    return 1;
  }
  std::printf("sample library in %s: %d books imported%s\n", argv[2], report.booksImported,
              report.accountMade ? ", a new local account" : "");
  return 0;
}
