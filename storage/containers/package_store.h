// The segmented package store: numbered records of variable length in an index file and a
// series of data files (docs/formats/package_store.md).
//
// CSegmentedStore reads one store: a dense base store ("_original", record i is id i, the
// data of ids k * 100000 .. k * 100000 + 99999 in data file k) or a modify store ("_modify",
// replacement records in any order, a later record for an id standing for an earlier one,
// all data in ".000"). CPackageStore pairs the two and reads runs of consecutive ids, each
// id from the modify store when it holds one and from the base store otherwise.
//
// Files are only ever opened for reading. Every index record is checked against its data
// file and its run before use: a record that is not there whole (a missing or short data
// file, an offset or length that lies) comes back with length 0, and the read reports it.
//
// Not locked: one caller walks a store at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "common/bit_array.h"
#include "platform/cstring.h"
#include "platform/types.h"

// One record of a read: its data lie at buffer.data() + offset, length bytes.
struct PackageRecord {
  int32_t id = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
};

// The result of a read: the records of the run in id order and the buffer holding their
// data. The buffer's capacity only grows from read to read.
struct PackageRun {
  std::vector<PackageRecord> records;
  std::vector<BYTE> buffer;  // size() is the length of the data read
  // False when some record of the run could not be read whole (its length is then 0).
  bool complete = true;
};

class CSegmentedStore {
 public:
  // Ids per data file of a base store.
  static constexpr int kBlockIds = 100000;
  // The most bytes one read puts into a buffer; records past them come back empty.
  static constexpr int64_t kMaxRunBytes = 0x7FFFFFFF;
  // A modify store's index is read whole at open; a larger one is refused.
  static constexpr int64_t kMaxModifyIndexBytes = int64_t{64} << 20;

  // Closed: count 0, every read fails.
  CSegmentedStore() = default;

  // Opens the store whose files are folder + name + ".idx", ".000", ... (a separator is put
  // between folder and name when folder does not end in one). A base store (modify false)
  // counts index length / 12 records and reads nothing yet; a modify store reads its whole
  // index and notes the ids below baseCount that it holds. True on success; false when the
  // index file is missing, is not a readable file or holds more records than an int counts,
  // or (modify store) is larger than kMaxModifyIndexBytes, leaving the store closed (count 0).
  // Any thread, one at a time per object.
  bool Open(const CString& folder, const CString& name, bool modify, int baseCount);

  // Reads the records first .. last into *run (its records resized to last - first + 1,
  // its buffer holding their data). A base store reads them from the index at first * 12
  // and their data in one piece from the data file of block first / 100000; the ids must lie
  // in one block. A modify store reads, for each id, its last record from ".000". True when
  // every record was read whole. False when the range is empty or outside the store, or a
  // file is missing or cannot be read, or a record does not lie inside its data file and
  // after its predecessor: the records that could not be read whole then have offset and
  // length 0, and run->complete is false.
  bool ReadRun(int first, int last, PackageRun* run) const;

  // For a modify store, whether it holds a record for id (below the base count given to
  // Open); false for a base store.
  bool HasRecord(int id) const { return m_modify && m_ids.IsSet(id); }
  // The record count: index records of a base store, records of a modify store's index.
  int GetCount() const { return m_count; }

 private:
  struct IndexRecord {
    uint32_t id;
    uint32_t offset;
    uint32_t length;
  };

  CString FilePath(int block) const;
  bool ReadBaseRun(int first, int last, PackageRun* run) const;
  bool ReadModifyRun(int first, int last, PackageRun* run) const;

  CString m_base;  // folder, separator and name: the files' path without extension
  bool m_modify = false;
  bool m_open = false;
  int m_count = 0;
  // The last record of id in a modify store's index, or null.
  const IndexRecord* FindLatest(uint32_t id) const;

  std::vector<IndexRecord> m_records;  // a modify store's index in file order
  std::vector<uint32_t> m_byId;        // indices into m_records, by id and then file order
  CBitArray m_ids{8, 10240};
};

class CPackageStore {
 public:
  // The buffer's starting capacity.
  static constexpr size_t kInitialCapacity = 102400;

  // Two closed stores and an empty buffer of kInitialCapacity bytes.
  CPackageStore();

  // Opens the base store folder + name + "_original" and then the modify store
  // folder + name + "_modify" (with the base store's record count). True when both open;
  // false otherwise.
  bool Open(const CString& folder, const CString& name);
  // The base store's record count (0 before a successful Open).
  int GetRecordCount() const { return m_base.GetCount(); }

  // Reads the run of ids that starts at id: id alone from the modify store when it holds
  // it; otherwise id and the following ids from the base store, at most 100, never past the
  // end of id's block of 100000 ids or the record count, and stopping before the first id
  // that the modify store holds. The result is owned by the store and stays valid until
  // the next read. An id outside 0 .. count - 1 gives no records; see
  // CSegmentedStore::ReadRun for records that cannot be read (complete is then false).
  const PackageRun& ReadRecords(int id);

 private:
  CSegmentedStore m_base;
  CSegmentedStore m_modifyStore;
  PackageRun m_run;
};
