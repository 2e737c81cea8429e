/*
 * Keeps one class node id per row in memory and answers class filters and counts from it. Open
 * checks the stream's length and finds the scheme; the ids are read by Loaded, which the
 * operations on rows call before they touch m_nodes. A filter turns its node list into a mask over
 * the scheme's slots, then follows each row to its node id, its slot and the mask entry. AddRow
 * and RemoveRow change single entries, lower the first changed row for Flush and mark the row
 * lists as out of date.
 */
#include "storage/tables/classify_index.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "common/error_log.h"
#include "platform/byte_order.h"
#include "storage/tables/classify_scheme_registry.h"
#include "storage/tables/column_index_file.h"
#include "storage/tables/store_table.h"
#include "storage/tables/stream_bytes.h"
#include "storage/tables/var_column.h"

namespace {

std::span<const int32_t> IdsOf(const CIntArray& nodes) {
  return {nodes.GetData(), static_cast<size_t>(nodes.GetCount())};
}

// One unsigned compare covers both ends of the range (kNoClassifySlot included): these run once
// per row of a table.
bool IsMarked(const std::vector<uint8_t>& mask, int32_t slot) {
  return static_cast<uint32_t>(slot) < mask.size() && mask[static_cast<uint32_t>(slot)] != 0;
}

template <class SlotOf>
bool IsRowMarked(const std::vector<int32_t>& nodes, const SlotOf& slotOf, const std::vector<uint8_t>& mask,
                 int32_t row) {
  return static_cast<uint32_t>(row) < nodes.size() && IsMarked(mask, slotOf(nodes[static_cast<uint32_t>(row)]));
}

// bits[i] &= held[i] and held[i] = 0 for n bytes, eight at a time; held holds n rounded up to
// whole words, bits only n.
void AndAndClear(BYTE* bits, uint8_t* held, size_t n) {
  // With n = 11 this loop takes bytes 0 to 7 and the next one bytes 8 to 10, so no byte of bits
  // past n is touched. The memcpy calls allow bits to start at any address.
  size_t at = 0;
  for (; at + 8 <= n; at += 8) {
    uint64_t word;
    uint64_t kept;
    std::memcpy(&word, bits + at, 8);
    std::memcpy(&kept, held + at, 8);
    word &= kept;
    std::memcpy(bits + at, &word, 8);
    std::memset(held + at, 0, 8);
  }
  for (; at < n; ++at) {
    bits[at] = static_cast<BYTE>(bits[at] & held[at]);
    held[at] = 0;
  }
}

}  // namespace

CClassifyIndex::CClassifyIndex(CVarColumn* column, std::unique_ptr<CStream> stream, CDeferredIndexBody body,
                               CClassifyScheme* scheme)
    : CColumnIndex(column, std::move(stream), std::move(body)), m_scheme(scheme) {}

std::unique_ptr<CClassifyIndex> CClassifyIndex::Open(CItemStore* store, CVarColumn* column) {
  int32_t count = 0;
  std::unique_ptr<CStream> stream =
      OpenColumnIndexStream(store, column->GetDesc().indexItem, column->GetName(), &count);
  if (!stream) return nullptr;
  // Deleted rows keep their entry, so the list has one per row; its length is checked before
  // anything of that size is allocated.
  const int64_t bodyBytes = 4 * int64_t{count};
  if (count != column->GetTable()->GetRowCount() || stream->GetSize() != COLUMN_INDEX_HEADER_BYTES + bodyBytes) {
    ReportColumnIndexDamage(column->GetName());
    return nullptr;
  }
  CClassifyScheme* scheme = CClassifySchemeRegistry::GetInstance()->FindScheme(column->GetName().view());
  if (!scheme) {
    CErrorLog::GetInstance()->Fatal(u"表的分类方案不存在--%s", column->GetName());
    return nullptr;
  }
  CDeferredIndexBody body(column->GetName(), count, CDeferredIndexBody::ClaimsMaker());
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<CClassifyIndex>(new CClassifyIndex(column, std::move(stream), std::move(body), scheme));
}

bool CClassifyIndex::Loaded() {
  return Body().Load([this](int32_t count, CRowClaims* /*claims*/) {
    // The stream's bytes go into a buffer of their own, and m_nodes is sized only after the whole
    // read succeeded, so a failed read leaves no half-filled ids.
    std::vector<uint8_t> body(4 * static_cast<size_t>(count));
    if (!ReadExactly(GetStream(), COLUMN_INDEX_HEADER_BYTES, body.data(), body.size())) return false;
    m_nodes.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < m_nodes.size(); ++i) m_nodes[i] = static_cast<int32_t>(orvi::LoadLE32(body.data() + 4 * i));
    return true;
  });
}

int CClassifyIndex::Flush() {
  if (m_firstChanged == SIZE_MAX) return 1;
  // The scheme first, so that the stream never names a class its file lacks.
  if (!m_scheme->Save()) return 0;
  // Entries before the first change are on disk already: after new rows only their entries go.
  const size_t first = std::min(m_firstChanged, m_nodes.size());
  // With 1000 rows and row 998 the first changed, this is 8 bytes, written 3992 bytes after the
  // header.
  std::vector<uint8_t> body(4 * (m_nodes.size() - first));
  for (size_t i = first; i < m_nodes.size(); ++i) {
    orvi::StoreLE32(body.data() + 4 * (i - first), static_cast<uint32_t>(m_nodes[i]));
  }
  CStream* stream = GetStream();
  const int32_t count = static_cast<int32_t>(m_nodes.size());
  // Entries go before the header, so a new count is written only once its entries are. The length
  // is set last because Open accepts only the exact size. A failure at any step keeps
  // m_firstChanged, and the next flush repeats them all.
  if (!WriteExactly(stream, COLUMN_INDEX_HEADER_BYTES + 4 * static_cast<int64_t>(first), body.data(), body.size()) ||
      !WriteColumnIndexHeader(stream, count) || stream->SetSize(COLUMN_INDEX_HEADER_BYTES + int64_t{4} * count) != 1) {
    return 0;
  }
  m_firstChanged = SIZE_MAX;
  return 1;
}

int CClassifyIndex::AddRow(int row, const CVariant& value) {
  // A row equal to the entry count is allowed and appends; a higher one would leave a gap without
  // node ids.
  if (!Loaded() || row < 0 || static_cast<size_t>(row) > m_nodes.size()) return 0;
  const std::u16string_view path = value.GetType() == VT_BSTR ? value.GetBstr().view() : std::u16string_view();
  int32_t node = m_scheme->FindNodeByPath(path);
  if (node == kNoClassifyNode) node = m_scheme->AddPath(path);
  if (node == kNoClassifyNode) node = m_scheme->GetUnclassifiedId();
  if (static_cast<size_t>(row) == m_nodes.size()) {
    m_nodes.push_back(node);
  } else {
    m_nodes[static_cast<size_t>(row)] = node;
  }
  // The minimum keeps an earlier change in range: after rows 7 and then 3, Flush writes from 3 on.
  m_firstChanged = std::min(m_firstChanged, static_cast<size_t>(row));
  m_rowListsCurrent = false;
  return 1;
}

int CClassifyIndex::RemoveRow(int row) {
  if (!Loaded() || row < 0 || static_cast<size_t>(row) >= m_nodes.size()) return 0;
  // The entry is zeroed, not erased: the row number is the position in m_nodes, and Open expects
  // one entry per row.
  m_nodes[static_cast<size_t>(row)] = 0;
  m_firstChanged = std::min(m_firstChanged, static_cast<size_t>(row));
  m_rowListsCurrent = false;
  return 1;
}

int32_t CClassifyIndex::GetRowNode(int row) { return Loaded() ? NodeOfRow(row) : kNoClassifyNode; }

// Does not load the ids itself; callers run Loaded first, or every row would seem to have no
// entry.
int32_t CClassifyIndex::NodeOfRow(int row) const {
  return row >= 0 && static_cast<size_t>(row) < m_nodes.size() ? m_nodes[static_cast<size_t>(row)] : kNoClassifyNode;
}

bool CClassifyIndex::KeepsEveryRow(const CIntArray& nodes) const {
  // Only a list of one node gets the root test. A list naming the root among others goes through
  // the mask.
  return nodes.IsEmpty() || (nodes.GetCount() == 1 && (nodes[0] < 1 || nodes[0] == m_scheme->GetRootId()));
}

std::vector<uint8_t> CClassifyIndex::TreeMask(const CIntArray& nodes) const {
  return m_scheme->MarkNodes(IdsOf(nodes));
}

void CClassifyIndex::KeepMarkedRows(CIntArray* rows, const std::vector<uint8_t>& mask) const {
  m_scheme->GetSlots().WithSlotOf([&](const auto& slotOf) {
    // remove_if moves the kept rows forward in their order, and SetSize cuts off the rest: rows 2,
    // 5, 7 with 5 unmarked become 2, 7.
    const int32_t* kept = std::remove_if(rows->begin(), rows->end(),
                                         [&](int32_t row) { return !IsRowMarked(m_nodes, slotOf, mask, row); });
    rows->SetSize(static_cast<int>(kept - rows->begin()));
  });
}

bool CClassifyIndex::FilterRowsByTree(CIntArray* rows, const CIntArray& nodes) {
  if (!Loaded()) {
    rows->RemoveAll();
    return false;
  }
  if (!KeepsEveryRow(nodes)) KeepMarkedRows(rows, TreeMask(nodes));
  return true;
}

bool CClassifyIndex::FilterRowsByNode(CIntArray* rows, const CIntArray& nodes) {
  if (!Loaded()) {
    rows->RemoveAll();
    return false;
  }
  if (nodes.IsEmpty()) return true;
  std::vector<uint8_t> mask(m_scheme->GetSlotCount());
  for (const int32_t node : nodes) {
    // A listed node without a slot marks nothing, so a list of only such nodes removes all rows.
    // Nodes below a listed one are not marked along with it.
    if (const int32_t slot = m_scheme->SlotOf(node); slot != kNoClassifySlot) mask[static_cast<size_t>(slot)] = 1;
  }
  KeepMarkedRows(rows, mask);
  return true;
}

const CClassRowLists& CClassifyIndex::RowLists() {
  // The flag covers changes to this index's rows. The slot count is compared as well because the
  // scheme is shared between tables and can grow without a row changing here.
  if (!m_rowListsCurrent || m_rowLists.GetSlotCount() != m_scheme->GetSlotCount()) {
    m_rowLists.Build(m_nodes, m_scheme->GetSlots());
    m_rowListsCurrent = true;
  }
  return m_rowLists;
}

bool CClassifyIndex::FilterRowMaskByTree(CBitSet* mask, const CIntArray& nodes) {
  if (!Loaded()) {
    mask->ClearRange(0, mask->GetBitCount());
    return false;
  }
  if (KeepsEveryRow(nodes)) return true;
  const std::vector<uint8_t> marked = TreeMask(nodes);
  const CClassRowLists& lists = RowLists();
  const int end = std::min(static_cast<int>(m_nodes.size()), mask->GetBitCount());
  // The bits of the rows the marked classes hold go into the kept scratch (whole words, so the
  // pass below reads no byte past it), then one pass ANDs them into the mask and clears them.
  const size_t bytes = (static_cast<size_t>(end) + 7) / 8;
  // For 20 rows, bytes is 3 and the scratch is 8 long. New bytes start at zero and the old ones
  // were cleared by the previous pass.
  if (m_held.size() < (bytes + 7) / 8 * 8) m_held.resize((bytes + 7) / 8 * 8);
  uint8_t* const held = m_held.data();
  for (size_t slot = 0; slot < marked.size() && slot < lists.GetSlotCount(); ++slot) {
    if (marked[slot] == 0) continue;
    for (const int32_t row : lists.RowsOf(slot)) {
      // Rows ascend within a slot, so the rest of the list lies past the end too.
      if (row >= end) break;
      uint8_t& byte = held[static_cast<size_t>(row) / 8];
      // The highest bit of a byte is its first row: row 10 sets 0x20 in byte 1.
      byte = static_cast<uint8_t>(byte | 0x80u >> (row % 8));
    }
  }
  // Bits at or past the end stay as they are.
  if (end % 8 != 0) held[bytes - 1] = static_cast<uint8_t>(held[bytes - 1] | 0xFFu >> (end % 8));
  // With end = 20 the last byte was ORed with 0x0F, so rows 16 to 19 are filtered and bits 20 to
  // 23 keep their value. The pass also leaves the scratch clear, as the next filter needs it.
  AndAndClear(mask->GetData(), held, bytes);
  return true;
}

bool CClassifyIndex::FilterHitsByTree(std::vector<CHitPair>* pairs, const CIntArray& nodes) {
  if (!Loaded()) {
    pairs->clear();
    return false;
  }
  // Unlike the row filters there is no shortcut for the root, so a list with just the root still
  // drops pairs whose row has no entry.
  if (nodes.IsEmpty()) return true;
  const std::vector<uint8_t> mask = TreeMask(nodes);
  m_scheme->GetSlots().WithSlotOf([&](const auto& slotOf) {
    std::erase_if(*pairs, [&](const CHitPair& pair) { return !IsRowMarked(m_nodes, slotOf, mask, pair.row); });
  });
  return true;
}

CIntArray CClassifyIndex::CountRows(const CIntArray& rows) {
  CIntArray counts;
  if (!Loaded()) return counts;
  counts.SetSize(static_cast<int>(m_scheme->GetSlotCount()));
  int32_t* const count = counts.GetData();
  m_scheme->GetSlots().WithSlotOf([&](const auto& slotOf) {
    for (const int32_t row : rows) {
      // The unsigned compare also skips negative rows. A row listed twice counts twice.
      if (static_cast<uint32_t>(row) >= m_nodes.size()) continue;
      const int32_t slot = slotOf(m_nodes[static_cast<uint32_t>(row)]);
      // Counts belong to the row's own node; nothing is added to the nodes above it.
      if (slot != kNoClassifySlot) ++count[slot];
    }
  });
  return counts;
}

std::vector<CHitCount> CClassifyIndex::CountHits(const std::vector<CHitPair>& pairs) {
  if (!Loaded()) return {};
  std::vector<CHitCount> counts(m_scheme->GetSlotCount());
  m_scheme->GetSlots().WithSlotOf([&](const auto& slotOf) {
    for (const CHitPair& pair : pairs) {
      // A row without an entry arrives as kNoClassifyNode, and the test below relies on slotOf
      // giving no slot for it.
      const int32_t slot = slotOf(NodeOfRow(pair.row));
      if (slot == kNoClassifySlot) continue;
      CHitCount& count = counts[static_cast<size_t>(slot)];
      ++count.count;
      // Added as unsigned because signed overflow is undefined: 2147483647 plus 1 wraps to
      // -2147483648.
      count.sum = static_cast<int32_t>(static_cast<uint32_t>(count.sum) + static_cast<uint32_t>(pair.value));
    }
  });
  return counts;
}
