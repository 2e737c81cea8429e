// orvi_make_book: writes a book package from the plain-text form of a book.
//
//   orvi_make_book INPUT.txt OUTPUT.pkg    a container package
//   orvi_make_book INPUT.txt OUTPUT.pkg2   a pack file
//   orvi_make_book INPUT.txt OUTPUT.okb    an e-book file
//
// Exit status: 0 written; 1 the input was refused (the reason on stderr); 2 wrong arguments;
// 3 the output could not be written.
#include <cstdio>

#include "common/status_codes.h"
#include "platform/utf.h"
#include "tools/book_package/book_text.h"
#include "tools/book_package/package_writers.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: orvi_make_book INPUT.txt OUTPUT.pkg|OUTPUT.pkg2|OUTPUT.okb\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  const CString input = CString::FromUtf8(argv[1]);
  const CString output = CString::FromUtf8(argv[2]);
  PackageFormat format;
  if (!PackageFormatOfPath(output, &format)) return Usage();

  CBookPackage book;
  CBookTextError error;
  if (LoadBookTextFile(input, &book, &error) != status::kOk) {
    std::fprintf(stderr, "%s:%d: %s\n", argv[1], error.line, orvi::Utf16ToUtf8(error.message).c_str());
    return 1;
  }
  if (WriteBookPackage(book, format, output) != status::kOk) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 3;
  }
  return 0;
}
