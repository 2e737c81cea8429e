// CExtentMap: the extents of the growable items of a container file, kept in an item of the
// container itself (docs/formats/extent_map.md). A record lists one item's regions of the
// paged file in stream order: runs of whole big blocks, then a tail of page runs smaller than
// one big block. When the tail fills a block it is copied into a new run of whole blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "storage/containers/stream.h"

constexpr uint32_t EXTENT_MAP_MAGIC = 0xFEFF5555;
constexpr int EXTENT_MAP_HEADER_SIZE = 20;
constexpr int EXTENT_MAP_EXTENT_SIZE = 8;
constexpr int EXTENT_MAP_RECORD_SIZE = 20;

// A run of pages of the paged file.
struct CExtent {
  int32_t firstPage;
  int32_t pageCount;
  bool operator==(const CExtent&) const = default;
};

// What the map needs of the store it lives in. Every call comes under the store's lock.
class CExtentMapHost {
 public:
  virtual ~CExtentMapHost() = default;
  // A new region of the paged file of size bytes (a RoundAllocationSize size): its offset, 0
  // when none can be had.
  virtual int64_t AllocateRegion(int64_t size) = 0;
  // Gives back a region the map no longer uses.
  virtual void ReleaseRegion(int64_t offset, int64_t size) = 0;
  // Writes n bytes at offset of the paged file: the count written.
  virtual int WriteRegion(int64_t offset, const void* data, int n) = 0;
  // A new stream over the item, owned by the caller; null when there is no such item.
  virtual std::unique_ptr<CStream> OpenItemStream(int id) = 0;
  // The paged file's length in bytes.
  virtual int64_t FileLength() = 0;
};

// Not locked: the container calls it under its lock.
class CExtentMap {
 public:
  CExtentMap() = default;
  CExtentMap(const CExtentMap&) = delete;
  CExtentMap& operator=(const CExtentMap&) = delete;

  // Opens the item as the map's stream (held while the map lives) and reads the map, checking
  // that the arrays lie inside the item, every record's extents lie inside the array, every
  // extent inside the file and in the shape the allocation rule makes, and the stored
  // allocation agrees with the extents. 1 on success; 0 otherwise, the map then empty.
  int Load(CExtentMapHost* host, int itemId);
  // True after a successful Load: the map has an item to flush to.
  bool IsLoaded() const { return m_stream != nullptr; }
  // Empties the map and drops its stream.
  void Reset();

  // Adds an empty record for the item (first the placeholder record 0 when the map has no
  // record yet): its index, 1 or more; -1 when no more records fit.
  int AddStream(int itemId);
  // Adds bytes (a positive multiple of 4096) to the record's allocation. 1 on success; 0 when
  // the record does not exist, the bytes are not such a count, or a region cannot be had or
  // the tail cannot be copied (the allocation then holds what was added before the failure).
  int Grow(int record, int64_t bytes);
  // Gives back every extent of the record through the host and empties it; the record stays,
  // naming its item. 1; 0 for record 0 or a record that does not exist.
  int Release(int record);
  // The file offset of position of the record's item and, in *left, the bytes that follow it
  // in the same extent; -1 (and 0 left) for a position outside the allocation or a record
  // that does not exist.
  int64_t Locate(int record, int64_t position, int64_t* left) const;
  // Writes the map to its item when it changed. 1 on success or when nothing changed; 0 when
  // the map has no item or the write failed (it stays changed).
  int Flush();

  // The bytes Flush writes: header, extents, records.
  std::vector<uint8_t> Encode() const;
  // True when records or extents changed since the map was loaded or last written.
  bool IsChanged() const { return m_changed; }
  // Records that the owner has stored Encode()'s bytes itself.
  void MarkWritten();

  int RecordCount() const { return static_cast<int>(m_records.size()); }
  // The item id of a record; 0 for the placeholder and for a record that does not exist.
  int RecordItemId(int record) const { return Valid(record) ? m_records[record].itemId : 0; }
  // The bytes allocated to a record, the sum of its extents (64-bit); 0 when it does not exist.
  int64_t Allocated(int record) const { return Valid(record) ? m_records[record].allocated : 0; }
  // The index of the record's last extent of whole big blocks, -1 when it has none.
  int LastBigExtent(int record) const { return Valid(record) ? m_records[record].lastBig : -1; }
  // The record's extents in stream order, a view into the map; empty when the record does not
  // exist. Valid until the map changes.
  std::span<const CExtent> Extents(int record) const;

 private:
  // A record's extents are m_extents[first, first + count), with their byte ends within the
  // item at the same places of m_ends: one array for all records instead of two per record.
  struct Record {
    int32_t itemId = 0;
    int32_t lastBig = -1;
    size_t first = 0;
    size_t count = 0;
    int64_t allocated = 0;
  };
  bool Valid(int record) const { return record >= 0 && record < RecordCount(); }
  std::span<const CExtent> RunOf(const Record& record) const;
  // Adds an extent at the end of the record's run, moving the run to the end of the arrays
  // first when another run follows it.
  void Append(Record* record, CExtent extent);
  // Drops the record's extents from index keep on.
  void Truncate(Record* record, size_t keep);
  // Lays the runs out again in record order once more than half the arrays are left over.
  void CompactIfSparse();
  // Appends the recordCount records at records, with their extents, to the map, checking them
  // as Load says against the file's length.
  bool ReadRecords(const uint8_t* records, int32_t recordCount, const uint8_t* extents, int32_t extentCount,
                   int64_t fileLength);
  // Turns the tail and n more bytes into one run of whole blocks; false when that fails.
  bool GrowByBlocks(Record* record, int64_t tail, int64_t* n);

  CExtentMapHost* m_host = nullptr;
  std::unique_ptr<CStream> m_stream;
  std::vector<Record> m_records;
  std::vector<CExtent> m_extents;
  std::vector<int64_t> m_ends;
  size_t m_unused = 0;          // entries of m_extents no record's run holds
  uint32_t m_extentOffset = 0;  // the header's offsets, kept while there is nothing to place
  uint32_t m_recordOffset = 0;
  bool m_changed = false;
};
