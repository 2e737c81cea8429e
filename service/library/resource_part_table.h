// The part table at the head of a resource entry (docs/formats/resource_part_table.md): a
// little-endian u32 count, then count records {u32 id; u32 offset; u32 length}; part n is the
// length bytes at offset, counted from the entry's first byte, of the first record whose id is n.
// Entries come from imported packages, so every field is checked against the entry's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The bytes of part n of the entry (a view into it), found through the first record whose id is
// n. nullopt when no record has that id, when the table does not fit the entry
// (4 + 12 x count > size) or when that record reaches past the entry (offset + length > size);
// the sums are taken in 64 bits. Reads nothing outside the entry. Pure; any thread.
std::optional<std::span<const uint8_t>> FindResourcePart(std::span<const uint8_t> entry, uint32_t n);
