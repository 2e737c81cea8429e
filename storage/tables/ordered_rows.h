// COrderedRows: rows kept in ascending order of their values, which are read through the
// column store on demand (only the rows a binary search visits). Equal values stand in
// ascending row order when the rows were added through Add. The sort index keeps one, the
// hash-sort index one per bucket. Over a text column each row also keeps a few folded units
// of its text, so that most compares with a text key end in memory; over a 32-bit integer column
// each row keeps its value once known, so that compares with an integer key need no read.
// Memory: 24 bytes a row,
// and for a text column the prefix all its texts share (at most MAX_SHARED_PREFIX_UNITS).
// Not locked: one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/int_array.h"
#include "platform/variant.h"
#include "storage/tables/block_list.h"

// The value of a row as its column reads it back.
using RowValueReader = std::function<CVariant(int32_t row)>;
// CompareKeys(value of row, key); sets *missing when the row's value reads as VT_EMPTY.
using RowKeyOrder = std::function<int(int32_t row, const CVariant& key, bool* missing)>;
// Sets *text to the text of row; false when the row's value reads as VT_EMPTY.
using RowTextReader = std::function<bool(int32_t row, std::u16string* text)>;
// Sets *value to the 32-bit value of row; false when the row's value does not read as VT_I4.
using RowIntegerReader = std::function<bool(int32_t row, int32_t* value)>;

// The rows in ascending order of their values, equal values by ascending row; each value is
// read once.
std::vector<int32_t> SortRowsByValue(const RowValueReader& read, const std::vector<int32_t>& rows);

class COrderedRows {
 public:
  // Orders by order, which must stay valid for the object's life.
  explicit COrderedRows(RowKeyOrder order) : m_order(std::move(order)) {}
  // Orders a text column: text keys by the rows' texts as text reads them, compared as
  // CompareKeys does, other keys by order. Both must stay valid for the object's life and must
  // agree on every row.
  COrderedRows(RowKeyOrder order, RowTextReader text) : m_order(std::move(order)), m_text(std::move(text)) {}
  // Orders a 32-bit integer column: VT_I4 and VT_UI4 keys by the rows' values as integer reads
  // them, compared as CompareKeys does (signed), other keys by order. Both must stay valid for
  // the object's life and must agree on every row.
  COrderedRows(RowKeyOrder order, RowIntegerReader integer)
      : m_order(std::move(order)), m_integer(std::move(integer)) {}

  // The longest shared prefix kept; beyond it texts are told apart by the rows' own units.
  static constexpr int32_t MAX_SHARED_PREFIX_UNITS = 64;

  // The rows become rows, taken as ordered; they are filed at the first use that needs them,
  // so that a table opens without that work.
  void Assign(std::vector<int32_t> rows);
  int32_t GetCount() const;
  std::vector<int32_t> ToVector() const;
  // Appends the rows in order to out.
  void AppendTo(CIntArray* out) const;
  // Calls visit(row) for the rows from position from (0 <= from) on, in order.
  template <typename Visit>
  void ForEachRowFrom(int32_t from, Visit visit) const {
    if (m_pending) {
      for (size_t at = static_cast<size_t>(from); at < m_assigned.size(); ++at) visit(m_assigned[at]);
      return;
    }
    m_rows.ForEachFrom(from, [&visit](const Entry& entry) { visit(entry.row); });
  }
  // The first position whose row may have changed since the last MarkUnchanged (0 after
  // Assign); GetCount() or more when none did.
  int32_t GetFirstChange() const { return m_firstChange; }
  void MarkUnchanged() { m_firstChange = INT32_MAX; }

  // Files row, whose value is value, after every equal value of a lower row.
  void Add(int32_t row, const CVariant& value);
  // Takes row out; value is its value, which finds it by binary search (a row filed under
  // another value is still found, by a scan). False, with nothing changed, when it is not there.
  bool Remove(int32_t row, const CVariant& value);
  // The rows whose values equal key (CompareKeys), in order; empty when none does or when a
  // value read on the way is VT_EMPTY (damaged).
  CIntArray Search(const CVariant& key) const;
  // False when no value v lies in lower <= v < upper (CompareKeys); true when one does or a
  // value read on the way is VT_EMPTY (damaged), so that the caller looks row by row. One
  // binary search: a caller can learn that none of many keys between the bounds is there.
  bool MayHoldValueIn(const CVariant& lower, const CVariant& upper) const;

 private:
  // Chapter DOIs are their book's DOI, "/" and a short name: ten units past the shared prefix
  // tell most chapters of a book apart without reading their texts.
  static constexpr size_t kDigestUnits = 10;
  // Folded units of a text from the shared prefix's end on, 0 past the text's end, two to a
  // word with the first one high: words compare as their units do, with no call.
  using Digest = std::array<uint32_t, kDigestUnits / 2>;
  // Over an integer column the first word is the value with its sign bit flipped, so that
  // words compare as the values do, and the second word kKnownInteger once it is set.
  struct Entry {
    int32_t row;
    mutable Digest digest;  // first word kNoDigestWord until the row's text is read
  };
  static constexpr uint32_t kKnownInteger = 0;
  // A key as the compares of one search see it.
  struct Probe {
    const CVariant* key = nullptr;
    const CString* text = nullptr;  // the key's text, over a text column
    bool digested = false;          // the digests may answer: the shared prefix is known
    bool integer = false;           // an integer key over an integer column: the values answer
    int prefixOrder = 0;            // the order of every digested row to the key, or 0
    Digest digest{};
  };
  // A first word of two U+FFFF units marks a row without digest; a text that truly begins so
  // is only always read.
  static constexpr uint32_t kNoDigestWord = 0xFFFFFFFF;
  static constexpr Digest kNoDigest = [] {
    Digest none{};
    none.fill(kNoDigestWord);
    return none;
  }();

  Probe MakeProbe(const CVariant& key) const;
  // MakeProbe of a text key the shared prefix is known to cover (it starts with the prefix and
  // holds no zero unit).
  Probe CoveredProbe(const CVariant& key) const;
  // CompareKeys(value of entry's row, probe's key): by the digests where they tell, else by
  // OrderByValue. Kept apart so that the searches take the digests' compare inline.
  int Order(const Entry& entry, const Probe& probe, bool* missing) const;
  // The order read through the row's value (its text, which also gives it its digest).
  int OrderByValue(const Entry& entry, const Probe& probe, bool* missing) const;
  // The first position whose value is not below the probe's key (with orEqual: not below or
  // equal); *damaged is set when a value read was VT_EMPTY.
  int32_t FirstNotBelow(const Probe& probe, bool orEqual, bool* damaged) const;
  // Learns the shared prefix from the first and the last row when it is not known.
  void LearnPrefix() const;
  // Shortens the shared prefix to the units text shares with it; the digests are dropped.
  void NarrowPrefix(const std::u16string& text);
  // The digest of text, or kNoDigest when it does not start with the shared prefix.
  Digest DigestOf(std::u16string_view text) const;
  // The digest of the units of text past the shared prefix, which text starts with.
  Digest DigestPastPrefix(std::u16string_view text) const;
  // The digest of an integer value.
  static Digest DigestOfInteger(int32_t value);

  // The rows, filed first from the assigned ones when they are pending.
  CBlockList<Entry>& Rows() const;

  RowKeyOrder m_order;
  RowTextReader m_text;        // empty: the column is not a text column
  RowIntegerReader m_integer;  // empty: the column is not a 32-bit integer column
  mutable CBlockList<Entry> m_rows;
  mutable std::vector<int32_t> m_assigned;  // while pending: the rows as assigned
  mutable bool m_pending = false;
  mutable int32_t m_prefixLength = -1;  // -1: not known yet
  mutable std::u16string m_prefix;      // folded
  mutable std::u16string m_scratch;
  // The text of the last text search that found no row and where it ended, until the rows
  // change; -1: none.
  mutable std::u16string m_missText;
  mutable int32_t m_missAt = -1;
  // Where Add filed its last row; only a hint: Add checks it before use.
  int32_t m_lastAddAt = -1;
  int32_t m_firstChange = 0;
};
