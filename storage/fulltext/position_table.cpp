/*
 * Keeps a segment's documents in memory as a list of start positions plus runs of consecutive
 * rows, and moves that table to and from one store item as a whole. Create or Open binds the item;
 * AddDocument changes only memory, and nothing more reaches the store until Write serializes the
 * table through ToBytes. Load reverses ToBytes and checks the sizes and the order of the starts.
 * FindDocument goes from a position to a document index over the starts, and DocumentToRow from an
 * index to a row over the runs.
 */
#include "storage/fulltext/position_table.h"

#include <algorithm>

#include "platform/byte_order.h"
#include "storage/fulltext/whole_item.h"

using orvi::AppendLE32;
using orvi::LoadLE32;

namespace {

constexpr size_t kHeaderBytes = 16;
constexpr size_t kStartBytes = 4;
constexpr size_t kRunBytes = 12;
// The start vector grows in big steps: a segment takes documents by the hundred thousand.
constexpr size_t kStartGrowth = 100000;

}  // namespace

// Leaves the store binding alone; Create and Open set or drop it themselves.
void CPositionTable::Clear() {
  m_starts.clear();
  m_runs.clear();
  m_endPosition = 0;
}

int CPositionTable::Create(CItemStore* store, int itemId) {
  Clear();
  m_store = store;
  m_itemId = itemId;
  // Write needs the binding, so it is set first and taken back if the empty header cannot be
  // stored.
  if (Write()) return 1;
  m_store = nullptr;
  return 0;
}

int CPositionTable::Open(CItemStore* store, int itemId) {
  Clear();
  // Stays unbound until the read has succeeded, even if the table was bound before.
  m_store = nullptr;
  std::vector<uint8_t> bytes;
  if (!ReadWholeItem(store, itemId, &bytes) || (!bytes.empty() && !Load(bytes.data(), bytes.size()))) return 0;
  m_store = store;
  m_itemId = itemId;
  return 1;
}

bool CPositionTable::Load(const uint8_t* bytes, size_t length) {
  Clear();
  if (length < kHeaderBytes || LoadLE32(bytes) != POSITION_TABLE_MAGIC) return false;
  const int32_t documents = static_cast<int32_t>(LoadLE32(bytes + 4));
  const int32_t endPosition = static_cast<int32_t>(LoadLE32(bytes + 8));
  const int32_t runs = static_cast<int32_t>(LoadLE32(bytes + 12));
  if (documents < 0 || runs < 0) return false;
  // Both counts are below 2^31, so the sum stays far inside 64 bits.
  const uint64_t expected = kHeaderBytes + kStartBytes * static_cast<uint64_t>(documents) +
                            kRunBytes * static_cast<uint64_t>(runs);
  // Checked before either resize, so the counts cannot ask for more entries than the item's bytes
  // hold. 4 documents and 2 runs need 16 + 16 + 24 = 56 bytes.
  if (expected != length) return false;
  const uint8_t* p = bytes + kHeaderBytes;
  m_starts.resize(static_cast<size_t>(documents));
  // The searches over the starts (and the start index built on them) rely on starts that do not
  // fall below 0 or below the one before.
  int32_t before = 0;
  for (int32_t& start : m_starts) {
    start = static_cast<int32_t>(LoadLE32(p));
    p += kStartBytes;
    if (start < before) {
      Clear();
      return false;
    }
    before = start;
  }
  m_runs.resize(static_cast<size_t>(runs));
  for (Run& run : m_runs) {
    run = {static_cast<int32_t>(LoadLE32(p)), static_cast<int32_t>(LoadLE32(p + 4)),
           static_cast<int32_t>(LoadLE32(p + 8))};
    p += kRunBytes;
  }
  m_endPosition = endPosition;
  return true;
}

std::vector<uint8_t> CPositionTable::ToBytes() const {
  std::vector<uint8_t> bytes;
  bytes.reserve(kHeaderBytes + kStartBytes * m_starts.size() + kRunBytes * m_runs.size());
  AppendLE32(&bytes, POSITION_TABLE_MAGIC);
  AppendLE32(&bytes, static_cast<uint32_t>(m_starts.size()));
  AppendLE32(&bytes, static_cast<uint32_t>(m_endPosition));
  AppendLE32(&bytes, static_cast<uint32_t>(m_runs.size()));
  for (int32_t start : m_starts) AppendLE32(&bytes, static_cast<uint32_t>(start));
  for (const Run& run : m_runs) {
    AppendLE32(&bytes, static_cast<uint32_t>(run.first));
    AppendLE32(&bytes, static_cast<uint32_t>(run.count));
    AppendLE32(&bytes, static_cast<uint32_t>(run.firstRow));
  }
  return bytes;
}

int CPositionTable::AddDocument(int32_t row, int32_t start, int32_t count) {
  const int32_t index = static_cast<int32_t>(m_starts.size());
  if (m_starts.size() == m_starts.capacity()) m_starts.reserve(m_starts.size() + kStartGrowth);
  // The row that would continue the last run is worked out in 64 bits, so it cannot overflow. With
  // the run {0, 3, 5} and index 3 it is 5 + 3 - 0 = 8: row 8 extends the run, row 9 starts {3, 1,
  // 9}.
  if (!m_runs.empty() && static_cast<int64_t>(m_runs.back().firstRow) + index - m_runs.back().first == row) {
    ++m_runs.back().count;
  } else {
    m_runs.push_back({index, 1, row});
  }
  m_starts.push_back(start);
  m_endPosition = static_cast<int32_t>(static_cast<int64_t>(start) + count);  // wraps, never undefined
  return index;
}

int CPositionTable::Write() { return m_store && WriteWholeItem(m_store, m_itemId, ToBytes()) ? 1 : 0; }

int CPositionTable::FindDocument(int hint, int32_t position) const {
  const int documents = GetDocumentCount();
  int h = std::max(hint, 0);
  while (h + 1 < documents && position >= m_starts[h + 1]) ++h;
  // A position between two documents belongs to the earlier one, and the end position itself still
  // to the last. With end position 16 and 4 documents, 16 gives 3 and 17 gives 4. An empty table
  // gives 0 for a hint of 0, which is also its count.
  return h == documents - 1 && position > m_endPosition ? h + 1 : h;
}

int32_t CPositionTable::DocumentToRow(int index) const {
  for (const Run& run : m_runs) {
    // Runs loaded from an item can hold any 32-bit values, so the sum is widened before comparing.
    if (index >= run.first && static_cast<int64_t>(index) < static_cast<int64_t>(run.first) + run.count) {
      return static_cast<int32_t>(static_cast<int64_t>(run.firstRow) + index - run.first);
    }
  }
  return -1;
}

void CPositionTable::MapDocumentsToRows(std::vector<int32_t>* indexes) const {
  const int documents = GetDocumentCount();
  // One run from row 0 over every document is the identity.
  if (m_runs.size() == 1 && m_runs[0].first == 0 && m_runs[0].firstRow == 0 && m_runs[0].count == documents) return;
  for (int32_t& index : *indexes) index = DocumentToRow(index);
}
