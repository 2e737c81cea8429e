/*
 * Reads a book's page table from a binary reply and answers lookups by page id, chapter and
 * position. The reply is a 12-byte header, records of 16 bytes and a string area that the records
 * point into by offset. Lookups scan the entries in table order, so that order decides which page
 * comes first or next.
 */
#include "ui/doc/page_table.h"

#include "platform/byte_order.h"

namespace {

using orvi::LoadLE16;
using orvi::LoadLE32;
using orvi::LoadUtf16LE;

constexpr size_t kHeaderSize = 12;
constexpr size_t kRecordSize = 16;

// The zero-terminated text at offset of the string area, or false when the offset is odd,
// outside the area, or its text has no terminator inside the area.
bool ReadAreaText(const BYTE* area, size_t areaLength, uint32_t offset, CString* text) {
  if (offset % 2 != 0 || offset >= areaLength) return false;
  // Rounds down, so an odd last byte of the area is never read as half a unit.
  const size_t units = (areaLength - offset) / 2;
  for (size_t i = 0; i < units; ++i) {
    if (LoadLE16(area + offset + 2 * i) == 0) {
      *text = CString(LoadUtf16LE(area + offset, i));
      return true;
    }
  }
  return false;
}

}  // namespace

int CPageTable::FindPageIndex(const CString& pageId) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (m_entries[static_cast<size_t>(i)].pageId == pageId) return i;
  }
  return -2;
}

// The last entry of the chapter starting at or before pos wins: with starts 0, 100 and 200,
// position 150 gives the second. A position before all starts gives the chapter's first page, an
// unknown chapter -2.
int CPageTable::FindPageByChapterPos(const CString& chapter, int pos) const {
  int first = -2;
  int found = -2;
  for (int i = 0; i < GetCount(); ++i) {
    const CPageTableEntry& entry = m_entries[static_cast<size_t>(i)];
    if (entry.chapter != chapter) continue;
    if (first < 0) first = i;
    if (entry.start <= pos) found = i;
  }
  return found >= 0 ? found : first;
}

bool CPageTable::GetPageRange(int index, int* start, int* end) const {
  if (index < 0 || index >= GetCount()) return false;
  const int from = m_entries[static_cast<size_t>(index)].start;
  *start = from;
  *end = kPageRangeEnd;
  if (index + 1 < GetCount()) {
    const int next = m_entries[static_cast<size_t>(index) + 1].start;
    // Starts 0 and 100 give 0 to 99. A next start that is not larger, as when a new chapter begins
    // at 0, leaves the range open.
    if (next > from) *end = next - 1;
  }
  return true;
}

CString CPageTable::FirstPageOfChapter(const CString& chapter) const {
  for (const CPageTableEntry& entry : m_entries) {
    if (entry.chapter == chapter) return entry.pageId;
  }
  return CString();
}

bool CPageTable::ReadPageTable(const BYTE* buffer, size_t length) {
  if (buffer == nullptr || length < kHeaderSize || LoadLE32(buffer) != kPageTableMagic) return false;
  const int32_t count = static_cast<int32_t>(LoadLE32(buffer + 4));
  // Dividing the remaining length keeps a huge count from overflowing a product.
  if (count < 0 || static_cast<uint64_t>(count) > (length - kHeaderSize) / kRecordSize) return false;
  const size_t areaStart = kHeaderSize + kRecordSize * static_cast<size_t>(count);
  const BYTE* area = buffer + areaStart;
  const size_t areaLength = length - areaStart;

  // Filled apart from m_entries, so a bad record leaves the earlier table intact.
  std::vector<CPageTableEntry> entries(static_cast<size_t>(count));
  for (size_t i = 0; i < entries.size(); ++i) {
    const BYTE* record = buffer + kHeaderSize + kRecordSize * i;
    CPageTableEntry& entry = entries[i];
    if (!ReadAreaText(area, areaLength, LoadLE32(record), &entry.pageId) ||
        !ReadAreaText(area, areaLength, LoadLE32(record + 4), &entry.chapter) ||
        !ReadAreaText(area, areaLength, LoadLE32(record + 8), &entry.text3)) {
      return false;
    }
    entry.start = static_cast<int32_t>(LoadLE32(record + 12));
  }
  m_entries = std::move(entries);
  return true;
}
