#include "storage/tables/classify_index.h"

#include <algorithm>
#include <span>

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

bool IsMarked(const std::vector<uint8_t>& mask, int32_t node) {
  return node >= 0 && static_cast<size_t>(node) < mask.size() && mask[static_cast<size_t>(node)] != 0;
}

size_t NodeListLength(const CClassifyScheme& scheme) { return static_cast<size_t>(scheme.GetHighestId()) + 1; }

}  // namespace

CClassifyIndex::CClassifyIndex(CVarColumn* column, std::unique_ptr<CStream> stream, CClassifyScheme* scheme,
                               std::vector<int32_t> nodes)
    : CColumnIndex(column, std::move(stream)), m_scheme(scheme), m_nodes(std::move(nodes)) {}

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
  std::vector<uint8_t> body(static_cast<size_t>(bodyBytes));
  if (!ReadExactly(stream.get(), COLUMN_INDEX_HEADER_BYTES, body.data(), body.size())) {
    ReportColumnIndexDamage(column->GetName());
    return nullptr;
  }
  CClassifyScheme* scheme = CClassifySchemeRegistry::GetInstance()->FindScheme(column->GetName().view());
  if (!scheme) {
    CErrorLog::GetInstance()->Fatal(u"表的分类方案不存在--%s", column->GetName());
    return nullptr;
  }
  std::vector<int32_t> nodes(static_cast<size_t>(count));
  for (size_t i = 0; i < nodes.size(); ++i) nodes[i] = static_cast<int32_t>(orvi::LoadLE32(body.data() + 4 * i));
  return std::unique_ptr<CClassifyIndex>(new CClassifyIndex(column, std::move(stream), scheme, std::move(nodes)));
}

int CClassifyIndex::Flush() {
  if (!m_changed) return 1;
  // The scheme first, so that the stream never names a class its file lacks.
  if (!m_scheme->Save()) return 0;
  std::vector<uint8_t> body(4 * m_nodes.size());
  for (size_t i = 0; i < m_nodes.size(); ++i) orvi::StoreLE32(body.data() + 4 * i, static_cast<uint32_t>(m_nodes[i]));
  CStream* stream = GetStream();
  const int32_t count = static_cast<int32_t>(m_nodes.size());
  if (!WriteExactly(stream, COLUMN_INDEX_HEADER_BYTES, body.data(), body.size()) ||
      !WriteColumnIndexHeader(stream, count) || stream->SetSize(COLUMN_INDEX_HEADER_BYTES + int64_t{4} * count) != 1) {
    return 0;
  }
  m_changed = false;
  return 1;
}

int CClassifyIndex::AddRow(int row, const CVariant& value) {
  if (row < 0 || static_cast<size_t>(row) > m_nodes.size()) return 0;
  const CString path = value.GetType() == VT_BSTR ? value.GetBstr() : CString();
  int32_t node = m_scheme->FindNodeByPath(path.view());
  if (node == kNoClassifyNode) node = m_scheme->AddPath(path.view());
  if (node == kNoClassifyNode) node = m_scheme->GetUnclassifiedId();
  if (static_cast<size_t>(row) == m_nodes.size()) {
    m_nodes.push_back(node);
  } else {
    m_nodes[static_cast<size_t>(row)] = node;
  }
  m_changed = true;
  return 1;
}

int CClassifyIndex::RemoveRow(int row) {
  if (row < 0 || static_cast<size_t>(row) >= m_nodes.size()) return 0;
  m_nodes[static_cast<size_t>(row)] = 0;
  m_changed = true;
  return 1;
}

int32_t CClassifyIndex::GetRowNode(int row) const {
  return row >= 0 && static_cast<size_t>(row) < m_nodes.size() ? m_nodes[static_cast<size_t>(row)] : kNoClassifyNode;
}

bool CClassifyIndex::IsRowMarked(const std::vector<uint8_t>& mask, int32_t row) const {
  return row >= 0 && static_cast<size_t>(row) < m_nodes.size() && IsMarked(mask, m_nodes[static_cast<size_t>(row)]);
}

bool CClassifyIndex::KeepsEveryRow(const CIntArray& nodes) const {
  return nodes.IsEmpty() || (nodes.GetCount() == 1 && (nodes[0] < 1 || nodes[0] == m_scheme->GetRootId()));
}

std::vector<uint8_t> CClassifyIndex::TreeMask(const CIntArray& nodes) const {
  return m_scheme->MarkNodes(IdsOf(nodes));
}

void CClassifyIndex::KeepMarkedRows(CIntArray* rows, const std::vector<uint8_t>& mask) const {
  const int32_t* kept =
      std::remove_if(rows->begin(), rows->end(), [&](int32_t row) { return !IsRowMarked(mask, row); });
  rows->SetSize(static_cast<int>(kept - rows->begin()));
}

bool CClassifyIndex::FilterRowsByTree(CIntArray* rows, const CIntArray& nodes) {
  if (!KeepsEveryRow(nodes)) KeepMarkedRows(rows, TreeMask(nodes));
  return true;
}

bool CClassifyIndex::FilterRowsByNode(CIntArray* rows, const CIntArray& nodes) {
  if (nodes.IsEmpty()) return true;
  std::vector<uint8_t> mask(NodeListLength(*m_scheme));
  for (const int32_t node : nodes) {
    if (node >= 0 && static_cast<size_t>(node) < mask.size()) mask[static_cast<size_t>(node)] = 1;
  }
  KeepMarkedRows(rows, mask);
  return true;
}

bool CClassifyIndex::FilterRowMaskByTree(CBitSet* mask, const CIntArray& nodes) {
  if (KeepsEveryRow(nodes)) return true;
  const std::vector<uint8_t> marked = TreeMask(nodes);
  const int end = std::min(static_cast<int>(m_nodes.size()), mask->GetBitCount());
  for (int row = mask->NextSet(0); row < end; row = mask->NextSet(row + 1)) {
    if (!IsRowMarked(marked, row)) mask->ClearRange(row, 1);
  }
  return true;
}

bool CClassifyIndex::FilterHitsByTree(std::vector<CHitPair>* pairs, const CIntArray& nodes) {
  if (nodes.IsEmpty()) return true;
  const std::vector<uint8_t> mask = TreeMask(nodes);
  std::erase_if(*pairs, [&](const CHitPair& pair) { return !IsRowMarked(mask, pair.row); });
  return true;
}

CIntArray CClassifyIndex::CountRows(const CIntArray& rows) {
  CIntArray counts;
  counts.SetSize(static_cast<int>(NodeListLength(*m_scheme)));
  for (const int32_t row : rows) {
    const int32_t node = GetRowNode(row);
    if (node >= 0 && node < counts.GetCount()) ++counts[node];
  }
  return counts;
}

std::vector<CHitCount> CClassifyIndex::CountHits(const std::vector<CHitPair>& pairs) {
  std::vector<CHitCount> counts(NodeListLength(*m_scheme));
  for (const CHitPair& pair : pairs) {
    const int32_t node = GetRowNode(pair.row);
    if (node < 0 || static_cast<size_t>(node) >= counts.size()) continue;
    CHitCount& count = counts[static_cast<size_t>(node)];
    ++count.count;
    count.sum = static_cast<int32_t>(static_cast<uint32_t>(count.sum) + static_cast<uint32_t>(pair.value));
  }
  return counts;
}
