// Test support for the local library's files: comparisons and printing of its list entries, the
// bytes of a UTF-16 text file, and the committed golden files.
#pragma once

#include <ostream>
#include <string>

#include "platform/file_system.h"
#include "service/library/book_store.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

inline bool operator==(const CDatabaseInfo& a, const CDatabaseInfo& b) {
  return a.id == b.id && a.name == b.name && a.des == b.des && a.book_number == b.book_number &&
         a.chapter_number == b.chapter_number;
}
inline void PrintTo(const CDatabaseInfo& e, std::ostream* os) {
  *os << "{" << e.id << ", " << e.name << ", " << e.des << ", " << e.book_number << ", " << e.chapter_number << "}";
}

inline bool operator==(const CMappingEntry& a, const CMappingEntry& b) {
  return a.id == b.id && a.file == b.file && a.media == b.media;
}
inline void PrintTo(const CMappingEntry& e, std::ostream* os) {
  *os << "{" << e.id << ", " << e.file << ", " << e.media << "}";
}

namespace orvi::test {

// The bytes of a text file as the store writes them: FF FE, then the UTF-16LE units.
inline std::string Utf16TextFile(const CString& text) {
  std::string bytes = "\xff\xfe";
  for (const char16_t unit : text.view()) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// The bytes of a file of service/library/testdata/, read from the source tree.
inline std::string LibraryGolden(const std::string& name) {
  return ReadAll(GetPosixFileSystem(), SourceDir() + "/service/library/testdata/" + name);
}

}  // namespace orvi::test
