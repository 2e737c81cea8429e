// Creating folder paths and copying folder trees, through the file layer.
#pragma once

#include <string>

#include "platform/cstring.h"

// What CopyFolder does with a target file that already exists.
enum class Existing {
  Replace,  // the copy replaces it
  Keep,     // it is kept as it is (not a failure)
};

// Makes the folder path and every missing folder above it (a trailing separator is
// allowed). The path must be absolute in POSIX form ('/' first; '\' also separates);
// a relative path, a drive path such as 'C:\a' and a network path beginning with two
// separators give 0 without touching anything. 1 when every level exists afterwards;
// 0 when a level cannot be made (levels made so far stay). Any thread.
int CreateFolderPath(const CString& path);

// Copies every folder and file below source into target, making target and each
// subfolder as needed; files are replaced or kept as existing says, each new file
// written whole and synced. 1 when every folder was listed and made and every file
// copied; 0 when anything failed (what was copied stays). Any thread.
int CopyFolder(const CString& source, const CString& target, Existing existing);

// Makes the file-layer folder path and the missing folders above it; an existing folder
// is fine. False when a level cannot be made.
bool MakeFolderTree(const std::string& fsPath);
