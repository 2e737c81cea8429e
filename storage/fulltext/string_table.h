// CStringTable: the dictionary of tag names of a full-text segment. Every name gets a small
// id, paired so that a start tag "x" and its end tag "/x" have the neighbouring ids 2v - 1 and
// 2v, where v counts the names from 1 in the order they were added. Kept in one item of the
// segment's store, or handed around as an image of the same bytes:
// {u32 magic 0xFEFF4448; i32 count; i32 pool offset; i32 pool bytes; count × {i32 offset of the
// string in the pool, in UTF-16 units; i32 value}; the pool of NUL-terminated UTF-16 strings,
// then one more 0 unit}, little-endian (docs/formats/term_string_table.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/containers/item_store.h"

constexpr uint32_t STRING_TABLE_MAGIC = 0xFEFF4448;

// A table is used by one thread at a time (the segment's lock, or the one search that owns it).
class CStringTable {
 public:
  static constexpr int32_t kBucketCount = 3001;

  CStringTable();

  // Empties the table, binds it to the item and writes the empty 16-byte header there. 1 on
  // success; 0 when the item cannot be written (the table then stays empty and unbound).
  int Create(CItemStore* store, int itemId);

  // Binds the table to the item and reads it whole (see LoadImage). 1 on success; 0 when the
  // item is missing, unreadable or damaged, the table then empty and unbound, so that no later
  // Flush overwrites the damaged item.
  int Open(CItemStore* store, int itemId);

  // Reads the table from an image of size bytes and rebuilds the hash. 1 when the image is
  // whole: size ≥ 16, the magic, count, pool offset and pool bytes not negative, pool bytes
  // even, the items inside the image (16 + 8 × count ≤ size), and when there is a pool,
  // 16 + 8 × count ≤ pool offset and pool offset + pool bytes ≤ size; every item's value is its
  // place counted from 1, and its string starts inside the pool after the previous item's
  // string and ends with a NUL there (sums in 64 bits). Otherwise 0 with the table empty.
  // Reads nothing past size; a null image gives 0. Pool units after the last string are
  // dropped, so the pool does not grow by a unit at every load and flush. The binding to an
  // item is left as it is.
  int LoadImage(const uint8_t* image, size_t size);

  // The image of the table as Flush writes it (the pool followed by one 0 unit). Owned by the
  // caller.
  std::vector<uint8_t> ToImage() const;

  // The id of the text: 2v - 1 for the string of value v, 2v when the text is that string with
  // one leading "/" more. -1 when the table does not hold it. Case-sensitive.
  int32_t Lookup(std::u16string_view text) const;

  // Appends the text (a leading "/" stays part of it) and returns its id 2v - 1. A text the
  // table already holds exactly is not appended again: its id is returned. -1, with nothing
  // appended, for a text holding a NUL unit or one the image's 32-bit fields could not hold.
  int32_t Add(std::u16string_view text);

  // Writes the image to the bound item, which takes exactly its size. 1 on success; 0 when
  // the table is unbound or the write fails.
  int Flush();

  // The number of strings.
  int32_t GetCount() const { return static_cast<int32_t>(m_items.size()); }

  // Changes whenever the table is emptied (Create, Open, LoadImage): an id that Lookup gave
  // stays the text's id while the generation stays the same.
  uint64_t GetGeneration() const { return m_generation; }

 private:
  struct Item {
    int32_t offset = 0;
    int32_t value = 0;
  };
  struct BucketEntry {
    std::u16string text;
    int32_t value = 0;
  };

  void Clear();
  // The value of the string exactly equal to text, or 0.
  int32_t FindValue(std::u16string_view text) const;
  void AddToBucket(std::u16string_view text, int32_t value);

  CItemStore* m_store = nullptr;
  int m_itemId = 0;
  std::vector<Item> m_items;
  std::vector<char16_t> m_pool;
  std::vector<std::vector<BucketEntry>> m_buckets;
  uint64_t m_generation = 0;
};
