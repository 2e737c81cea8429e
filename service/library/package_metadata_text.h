// The catalogue record of a package, read with a bound on what it takes into memory: the
// "metadata" entry is UTF-16 text after its byte-order mark, or a ZIP archive whose first entry
// holds that text (e-book files pack it so). A record is a few kilobytes; one larger than the
// bound is refused before its bytes are read or inflated.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/cstring.h"
#include "service/library/book_package_reader.h"
#include "service/library/import_refusal.h"

// The most bytes of a "metadata" entry, and of what a packed one inflates to.
inline constexpr int64_t kMaxMetadataBytes = int64_t{4} << 20;

// The record's text, up to its first zero unit; nullopt with *refusal (when given) set to
// kNoMetadata, kMetadataTooLarge or kMetadataDamaged. At most kMaxMetadataBytes of the entry and
// of its inflated payload are held at once, with a text of that size. As package's reads.
std::optional<CString> ReadPackageMetadataText(CBookPackageReader& package, ImportRefusal* refusal = nullptr);
