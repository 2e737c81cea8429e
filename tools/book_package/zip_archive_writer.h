// A ZIP archive of one deflated entry, made in memory: the packed form of an e-book's
// "metadata" item, which the readers inflate (storage/containers/store_item_helpers.h).
// Pure function; any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// The archive's bytes: the local header, the raw deflate stream, the central directory and
// its end record, with the CRC-32 and both sizes filled in; name in ASCII. Empty when the data
// cannot be deflated or does not fit the 32-bit fields.
std::vector<uint8_t> MakeSingleEntryZip(std::string_view name, const std::vector<uint8_t>& data);
