// CClassifyIndex: the index of a CLASSIFY_SINGLE column, whose texts are class paths of the
// scheme named after the column ("classify_PMWT" files its rows in the registered scheme
// "PMWT"). It files every row under one node id and filters and counts rows and hits by class
// without reading values (formats/column_index.md).
//
// The node ids live in memory from their first use (the open reads only the header) to close,
// one per row, deleted rows 0; Flush writes them to the index stream. Node ids need not have a node: an id without a
// slot in the scheme (CClassifyScheme::SlotOf: outside 0..highest, or, in a scheme of sparse ids, without a node) is
// never marked or counted.
//
// Threads: the table's caller, one at a time (the store lock), which also guards the scheme
// that the registry shares between tables.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/containers/item_store.h"
#include "storage/tables/class_row_lists.h"
#include "storage/tables/classify_scheme.h"
#include "storage/tables/column_index.h"

class CClassifyIndex final : public CColumnIndex {
 public:
  // The index of column (borrowed; its table must be opened far enough to know its row count)
  // from its index item in store, reading only the header. Null when the stream is missing,
  // short of its header, tagged otherwise, counts other than the table's rows or is not exactly
  // 36 + 4 x count bytes ("表的索引数据不正确--%s"), or when no scheme of the column's name is
  // registered ("表的分类方案不存在--%s"); nothing is written either way. The node ids are read
  // at the first use; when they cannot be, that use and every later one fail ("表的索引数据不正确
  // --%s" logged once, see IsDamaged). The caller owns the result.
  static std::unique_ptr<CClassifyIndex> Open(CItemStore* store, CVarColumn* column);

  // When a row was filed or removed since the last write: first saves the scheme (only when
  // rows added classes to it, CClassifyScheme::Save), then writes the node ids from the first
  // changed row on and the header, and sets the stream's length to 36 + 4 x rows. 1 when
  // everything was written or nothing had changed; 0 when a write failed, the index then
  // still changed, so the next flush writes again.
  int Flush() override;
  int Rebuild() override { return 1; }
  // Files row under the class its value names: the text of a VT_BSTR (any other value reads
  // as ""), looked up with FindNodeByPath; a path the scheme lacks is added (AddPath); the
  // empty path, and a path the scheme refuses to add, give the unclassified id. The entries
  // grow to row + 1. 1; 0 with nothing changed for a row below 0 or above the entries, or when
  // the node ids cannot be read.
  int AddRow(int row, const CVariant& value) override;
  // Sets the row's entry to 0. 1; 0 for a row without an entry or when the node ids cannot be
  // read.
  int RemoveRow(int row) override;
  // Classification columns are searched through their filters: empty.
  CIntArray Search(const CVariant& /*key*/) override { return CIntArray(); }
  int GetSortedRows(CIntArray* /*rows*/) override { return 0; }

  // The filters keep, in their order, the rows (or pairs, or set bits) whose node is marked,
  // and answer true. The mask filter goes through the rows of the marked classes (made once
  // after each change, a pass over every row), then makes one pass over the mask's bytes. Rows
  // without an entry are dropped (bits above the entries are left).
  // Tree filters mark the subtrees of the nodes (CClassifyScheme::MarkNodes); the row filters
  // leave their input as it is for no node, or for one node that is below 1 or the root; the
  // hit filter only for no node. FilterRowsByNode marks exactly the listed nodes, and leaves
  // the rows for no node. When the node ids cannot be read, every filter keeps nothing (the
  // mask's bits of the rows cleared) and answers false, and the counts are empty.
  bool FilterHitsByTree(std::vector<CHitPair>* pairs, const CIntArray& nodes) override;
  bool FilterRowMaskByTree(CBitSet* mask, const CIntArray& nodes) override;
  bool FilterRowsByTree(CIntArray* rows, const CIntArray& nodes) override;
  bool FilterRowsByNode(CIntArray* rows, const CIntArray& nodes) override;
  // The scheme's GetSlotCount() entries, at each node id's SlotOf: the count of the pairs and
  // the sum of their values (wrapping at 32 bits), or the count of the rows; rows without an
  // entry are not counted.
  std::vector<CHitCount> CountHits(const std::vector<CHitPair>& pairs) override;
  CIntArray CountRows(const CIntArray& rows) override;

  CClassifyScheme* GetScheme() const { return m_scheme; }
  // The node id of row; kNoClassifyNode for a row without an entry or when the node ids cannot
  // be read.
  int32_t GetRowNode(int row);

 private:
  CClassifyIndex(CVarColumn* column, std::unique_ptr<CStream> stream, CDeferredIndexBody body, CClassifyScheme* scheme);

  // The node ids in memory, read at the first call. False when they cannot be.
  bool Loaded();
  int32_t NodeOfRow(int row) const;

  // True when a tree filter of the rows keeps every row for these nodes.
  bool KeepsEveryRow(const CIntArray& nodes) const;
  std::vector<uint8_t> TreeMask(const CIntArray& nodes) const;
  // Keeps the rows the mask marks, in their order.
  void KeepMarkedRows(CIntArray* rows, const std::vector<uint8_t>& mask) const;

  CClassifyScheme* const m_scheme;  // owned by the registry
  // The rows of each node id, made again by the first mask filter after a row changed or the
  // scheme grew.
  const CClassRowLists& RowLists();

  std::vector<int32_t> m_nodes;  // the node id of each row
  CClassRowLists m_rowLists;
  bool m_rowListsCurrent = false;
  // The mask filter's bits of the rows it keeps, laid out as the mask's: a byte per 8 rows, kept
  // between filters so that none allocates; all clear between them.
  std::vector<uint8_t> m_held;
  size_t m_firstChanged = SIZE_MAX;  // the first row whose entry Flush has to write; SIZE_MAX when none
};
