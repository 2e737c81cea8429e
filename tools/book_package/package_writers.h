// The two package files a book is written as, from its entries (book_package.h):
// - a container package (".pkg"): a kind-2 item store, one named item per entry
//   (docs/formats/container_file.md);
// - a pack file (".pkg2"): header, buckets, entries, name pool, data (docs/formats/pack_file.md);
// - an e-book file (".okb"), the file a reader imports: a container package whose "__OKB.TYPE"
//   is always there ("__OKB.TEXT" unless the book names another), followed by "metadata" packed
//   as a ZIP archive of its text entry and the item "orvireader.version".
//
// A file is made beside the target and put in place only when it is whole, so a failed write
// leaves the old file, if any. Nothing is synced: a package is a file to be imported, which the
// import moves into the store. Through the file layer; any thread, one writer per path.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cstring.h"
#include "tools/book_package/book_package.h"

enum class PackageFormat { kContainer, kPackFile, kEbook };

// The e-book's version item and the reader version written into it.
inline constexpr char16_t kEbookVersionEntry[] = u"orvireader.version";
inline constexpr char16_t kEbookVersionText[] = u"1.6.028";

// The format a file name asks for by its ending (".pkg", ".pkg2", ".okb"); false for others.
bool PackageFormatOfPath(const CString& path, PackageFormat* format);

// The bytes of a pack file holding the entries (names unique, as MakePackageEntries makes
// them): the entry array grouped by name hash in ascending order, one bucket per hash, the
// entries of one hash in the given order.
std::vector<uint8_t> MakePackFileBytes(const std::vector<CPackageEntry>& entries);

// Writes the book as a package of the format at path. status::kOk; status::kBadParameter for a
// book that MakePackageEntries refuses (nothing written); status::kFailed when the file cannot
// be written (the old file at path, if any, stays).
int WriteBookPackage(const CBookPackage& book, PackageFormat format, const CString& path);
