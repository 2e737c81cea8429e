// CPostingPageStream: an item cut into 256-byte units, handed out and taken back through an
// allocation bitmap kept in a second item; the container postings store keeps its short lists
// there. The data item starts with {u32 magic 0xFEFF4447; i32 bitmap item id} in unit 0, which
// is never handed out; the bitmap has one bit per unit, most significant bit first, 1 = used.
#pragma once

#include <cstdint>
#include <memory>

#include "common/bit_set.h"
#include "storage/containers/item_store.h"

constexpr uint32_t POSTING_PAGE_STREAM_MAGIC = 0xFEFF4447;

// Used by one thread at a time (the postings store's lock covers it). The item store must
// outlive the stream.
class CPostingPageStream {
 public:
  static constexpr int kUnitBytes = 256;
  // The data item grows by this much, 512 units, whenever every unit is in use.
  static constexpr int kGrowthBytes = 0x20000;
  // Unit numbers stay below this (a stream holds at most 4 GB).
  static constexpr int kMaxUnits = 1 << 24;

  // Makes a new stream in the data item: sizes it to 0x20000 bytes, adds the bitmap item and
  // writes the header and a bitmap with only unit 0 in use; the stream is then open on them.
  // 1 on success; 0 when an item cannot be added or written (the stream then closed, the new
  // bitmap item deleted again).
  int Create(CItemStore* store, int dataItemId);

  // Opens the stream of the data item. 1 on success; 0, the stream closed, when the data
  // item or its bitmap item is missing, the magic is wrong, the bitmap item names the data
  // item, the data item holds no whole unit or more than kMaxUnits, the bitmap is shorter
  // than one bit per unit, or unit 0 is marked free.
  int Open(CItemStore* store, int dataItemId);

  // Marks the lowest free unit used and returns it; when every unit is in use, first grows
  // the data item by 512 units. -1 when closed, or when the item cannot grow (the stream
  // unchanged).
  int Allocate();
  // Marks a used unit free. 1 on success; 0 when closed or for unit 0 or a unit outside
  // the stream.
  int Free(int unit);

  // Reads n bytes (0 to 256) from the start of the unit into buffer. True when all n were
  // read; false when closed, for unit 0, a unit outside the stream, n outside 0 to 256 or
  // a short read.
  bool Read(int unit, uint8_t* buffer, int n);
  // Writes n bytes at unit × 256 + offset, inside the unit. True when all n were written;
  // false when closed, for unit 0, a unit outside the stream, a range leaving the unit or a
  // failed write.
  bool Write(int unit, int offset, const uint8_t* bytes, int n);

  // Writes the bitmap to its item at offset 0: one bit per unit, rounded up to whole 4096-byte
  // pages. 1 on success; 0 when closed or when the write fails.
  int Flush();

  // True when the unit lies inside the stream and is marked used.
  bool IsUsed(int unit) const;
  // The number of units of the data item (the bitmap's bit count); 0 when closed.
  int GetUnitCount() const { return m_bitmap ? m_bitmap->GetBitCount() : 0; }
  int GetDataItemId() const { return m_dataItemId; }
  int GetBitmapItemId() const { return m_bitmapItemId; }

 private:
  void Close();
  bool IsHandedOut(int unit) const { return unit > 0 && unit < GetUnitCount(); }

  std::unique_ptr<CStream> m_data;
  std::unique_ptr<CStream> m_bitmapItem;
  std::unique_ptr<CBitSet> m_bitmap;
  int m_dataItemId = -1;
  int m_bitmapItemId = -1;
  // The lowest unit that may be free.
  int m_hint = 1;
};
