// Whole-file reads and writes, existence, size, renaming and deletion, and appending
// to logs, all through the file layer. Paths are the system's UTF-16 texts; '\' and '/'
// both separate folders. Every function may be called from any thread; two threads
// writing one file race, except through the Append functions, which are serialised.
//
// Text files are UTF-16LE with the byte-order mark FF FE; readers skip the first two
// bytes without looking at them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/byte_block.h"
#include "platform/cstring.h"
#include "platform/file_system.h"
#include "platform/fs_status.h"

// Replaces the file's content with the n bytes at data (none when data is null), so that
// it holds exactly those bytes. The new content is written beside the file and renamed
// over it: on any failure the old file is left as it was. commit nonzero also syncs the
// file and its folder before reporting success. 1 on success, 0 on failure (also for a
// negative n), with *failure (when given) the file layer's cause.
int WriteFileData(const void* data, int n, const CString& path, int commit, orvi::FsStatus* failure = nullptr);

// Replaces the file's content with the byte-order mark and the text's units up to its
// terminating zero (only the mark for a null text), as WriteFileData does. 1 or 0.
int WriteUnicodeTextFile(const CString& path, const char16_t* text, int commit = 1);
// The same for a text that may hold zero units: every unit of text is written. On failure
// *failure (when given) gets the file layer's cause.
int WriteUnicodeTextFile(const CString& path, std::u16string_view text, int commit = 1,
                         orvi::FsStatus* failure = nullptr);

// Appends the n bytes to the end of the file, creating it when missing. 1 on success;
// 0 when it cannot be opened or written, the file then cut back to its old length.
int AppendFileData(const void* data, int n, const CString& path);
// The same for a file that must exist already: a missing one is not made (0). Opening it in
// place tells whether it is there, with no look-up before.
int AppendToExistingFile(const void* data, int n, const CString& path);
// Writes the n bytes at offset, its old end; false when they cannot all be written, the file
// then cut back to offset (at best) so that no torn piece is left behind.
bool AppendAt(orvi::File& file, int64_t offset, const void* data, size_t n);

// Appends the text's units (up to its terminating zero; none for a null text) to a
// UTF-16 text file, writing the byte-order mark first when the file is created or is
// empty. 1 or 0 as AppendFileData.
int AppendUnicodeTextFile(const CString& path, const char16_t* text);
// The same for a text that may hold zero units: every unit of text is appended.
int AppendUnicodeTextFile(const CString& path, std::u16string_view text);

// The whole file in a new block; null when it cannot be opened or read, or when it is
// larger than an int can count.
std::unique_ptr<CByteBlock> ReadFileBlock(const CString& path);

// For a file of L >= 2 bytes, a new array of L / 2 units: the (L - 2) / 2 whole units
// after the first two bytes, then a zero unit (a trailing odd byte is dropped). *units,
// when given, receives (L - 2) / 2. Null when the file cannot be read or is shorter than
// 2 bytes (or larger than an int can count).
std::unique_ptr<char16_t[]> ReadUnicodeFileBuffer(const CString& path, int* units = nullptr);

// The text of ReadUnicodeFileBuffer up to its first zero unit; empty when it gives null.
CString ReadUnicodeTextFile(const CString& path);

// True when the path names an existing file or folder.
bool FileExists(const CString& path);

// The file's length in bytes; 0 when it does not exist or is a folder. Callers that
// keep lengths in an int must refuse anything above INT_MAX.
int64_t GetFileLength(const CString& path);

// True when the file was deleted; false when it cannot be (missing, a folder, refused).
bool RemoveFile(const CString& path);

// True when the path does not exist or the file was deleted; false otherwise. Unlike on
// Windows, a read-only file needs no attribute change to be deleted here.
bool ForceDeleteFile(const CString& path);

// Renames from to to. Never replaces: false when to exists, or the rename fails.
bool RenameFile(const CString& from, const CString& to);

// Moves a damaged file out of the way of the next save, beside it, to the first free name of
// path + ".damaged", ".damaged2", ... ".damaged100": the new path, or the empty text when it
// could not be moved (or a hundred copies are there already).
CString SetFileAside(const CString& path);

// The entry of name in folder's listing (a link is listed as a link, not followed); an entry
// with isFolder and isLink false when there is none or the folder cannot be listed.
orvi::DirEntry ListedEntry(const CString& folder, const CString& name);

// Deletes every file below the folder, subfolders included; the folders stay. 1 when
// every file was deleted (also when the folder does not exist); 0 when a folder could
// not be listed or a file could not be deleted, or the folder path is empty.
int DeleteFolderFiles(const CString& folder);
