/*
 * Scans the table's records in order once the whole table is known to fit, and returns a view that
 * is valid only as long as the entry's own bytes are.
 */
#include "service/library/resource_part_table.h"

#include "platform/byte_order.h"

namespace {

constexpr uint64_t kCountBytes = 4;
constexpr uint64_t kRecordBytes = 12;

}  // namespace

std::optional<std::span<const uint8_t>> FindResourcePart(std::span<const uint8_t> entry, uint32_t n) {
  const uint64_t size = entry.size();
  if (size < kCountBytes) return std::nullopt;
  const uint64_t count = orvi::LoadLE32(entry.data());
  if (kCountBytes + kRecordBytes * count > size) return std::nullopt;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* record = entry.data() + kCountBytes + kRecordBytes * i;
    if (orvi::LoadLE32(record) != n) continue;
    const uint64_t offset = orvi::LoadLE32(record + 4);
    const uint64_t length = orvi::LoadLE32(record + 8);
    // Only the matching record is checked, and a bad one ends the search instead of moving on to a
    // later record with the same id.
    if (offset + length > size) return std::nullopt;
    return entry.subspan(offset, length);
  }
  return std::nullopt;
}
