// The book-file mapping of the local library: mapping.xml in the base folder (see
// docs/formats/mapping_xml.md), read into CMappingEntry entries. The store reads the entries and
// does not act on them. ReadBookFileMapping reads one file; FindMappingEntry is pure. Any thread.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "service/library/book_store.h"

// The mapping file's name in the base folder.
inline constexpr const char16_t* kBookFileMappingFile = u"mapping.xml";

// One entry per "book" element of the file at path, in document order: id and file as written,
// media 1 when media is "DISK" in any letter case, else 2. Empty when the file is missing or does
// not parse; nothing is reported.
std::vector<CMappingEntry> ReadBookFileMapping(const CString& path);

// A copy of the first entry whose id equals id (letter case matters); an entry with empty texts
// and media 0 when there is none.
CMappingEntry FindMappingEntry(const std::vector<CMappingEntry>& entries, const CString& id);
