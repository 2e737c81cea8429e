// CColumnIndex: the index a table column may carry. The table tells it of every new and deleted
// row, forwards searches, class filters and counts to it, and flushes and deletes it with itself.
// The base class gives every operation its neutral answer; each kind overrides what it serves.
// An index runs under its table's caller (one thread at a time, the store lock).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/bit_set.h"
#include "common/int_array.h"
#include "platform/variant.h"
#include "storage/containers/stream.h"
#include "storage/tables/deferred_index_body.h"
#include "storage/tables/hit_count.h"

class CVarColumn;

// A hit of an index: a row and the value the full-text index reports with it, kept opaque.
struct CHitPair {
  int32_t row = 0;
  int32_t value = 0;

  bool operator==(const CHitPair&) const = default;
};

// The operators of SearchRange, with the numbers a request gives them. A number outside these
// converts too (static_cast) and is "any other operator".
enum class RangeOperator : int { kLess = 0, kAtMost = 1, kGreater = 2, kAtLeast = 3, kUnbounded = 4 };

class CColumnIndex {
 public:
  // An index over column (borrowed: the table keeps it alive longer than the index), owning
  // stream when the kind keeps one, with the stream's body still to read at the first use.
  explicit CColumnIndex(CVarColumn* column, std::unique_ptr<CStream> stream = nullptr,
                        CDeferredIndexBody body = CDeferredIndexBody());
  CColumnIndex(const CColumnIndex&) = delete;
  CColumnIndex& operator=(const CColumnIndex&) = delete;
  // Releases the stream.
  virtual ~CColumnIndex();

  // Writes what changed to the index's stream or files. 1, or 0 when a write failed. Base: 1.
  virtual int Flush() { return 1; }
  // 1 when the index must see every new row (full-text columns). Base: 0.
  virtual int WantsEveryInsert() { return 0; }
  // Writes each row's position in the index's order into the named column. 1, or 0 when the
  // table has no such column. Base: nothing, 1.
  virtual int WriteRanks(const CString& /*column*/) { return 1; }
  // Rebuilds the index from the column's live rows. 1 or 0.
  virtual int Rebuild() = 0;
  // Forgets the row, whose values can still be read. 1, or 0 on failure. Base: 1.
  virtual int RemoveRow(int /*row*/) { return 1; }
  // Takes in a new row with its value: what the column reads back for the row, but for
  // WSTRING_STORAGE_NONE, which keeps nothing, the text given. 1, or 0 on failure. Base: 1.
  virtual int AddRow(int /*row*/, const CVariant& /*value*/) { return 1; }
  // False when AddRow and RemoveRow do nothing, so the table need not give them the row's
  // value. Base: true.
  virtual bool FollowsRows() const { return true; }
  // The live rows whose value equals key, in the index's order.
  virtual CIntArray Search(const CVariant& key) = 0;
  // The live rows between the bounds. Base: empty.
  virtual CIntArray SearchRange(RangeOperator /*lowerOperator*/, const CVariant& /*lower*/,
                                RangeOperator /*upperOperator*/, const CVariant& /*upper*/) {
    return CIntArray();
  }
  // False when the index knows that no live row's value v lies in lower <= v < upper; true
  // when one may. Base: true.
  virtual bool MayHoldValueIn(const CVariant& /*lower*/, const CVariant& /*upper*/) { return true; }
  // The hit pairs of a query. Base: empty.
  virtual std::vector<CHitPair> GetHits(const CVariant& /*query*/) { return {}; }
  // The class filters: each keeps, in place, what lies under the node ids. True when the
  // index filtered; base: false with the input unchanged.
  virtual bool FilterHitsByTree(std::vector<CHitPair>* /*pairs*/, const CIntArray& /*nodes*/) { return false; }
  virtual bool FilterRowMaskByTree(CBitSet* /*mask*/, const CIntArray& /*nodes*/) { return false; }
  virtual bool FilterRowsByTree(CIntArray* /*rows*/, const CIntArray& /*nodes*/) { return false; }
  virtual bool FilterRowsByNode(CIntArray* /*rows*/, const CIntArray& /*nodes*/) { return false; }
  // Per node slot of the scheme (CClassifyScheme::SlotOf): the count and value sum of the
  // pairs, or the count of the rows. Base: empty.
  virtual std::vector<CHitCount> CountHits(const std::vector<CHitPair>& /*pairs*/) { return {}; }
  virtual CIntArray CountRows(const CIntArray& /*rows*/) { return CIntArray(); }
  // Copies the rows in the index's order into *rows. 1, or 0 when the kind keeps no order.
  // Base: nothing, 1.
  virtual int GetSortedRows(CIntArray* /*rows*/) { return 1; }
  // The greatest key below value. Base: value itself.
  virtual CVariant KeyBefore(const CVariant& value) { return value; }

  // True when key's type fits the column (CheckKeyType of key_compare.h).
  bool CheckKeyType(const CVariant& key) const;
  CVarColumn* GetColumn() const { return m_column; }
  // True once the stored body was found damaged at a use: that use and every later one failed,
  // and the table writes nothing (CStoreTable::Flush).
  bool IsDamaged() const { return m_body.IsDamaged(); }

 protected:
  CStream* GetStream() const { return m_stream.get(); }
  CDeferredIndexBody& Body() { return m_body; }

 private:
  CVarColumn* const m_column;
  std::unique_ptr<CStream> m_stream;
  CDeferredIndexBody m_body;
};
