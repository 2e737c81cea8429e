// CPostingBuffer: the postings of a full-text segment added since its last flush, kept in memory
// until Flush hands them to the postings store. Each term's postings are the varint deltas of
// its ascending positions, continuing the delta chain of what the store already holds; they
// live in chains of 256-byte blocks (a 4-byte link, then 252 bytes of data) cut from 64 KB
// chunks. An added posting (its delta and its term's place) first waits in its term's group (the
// terms of 512 keys); a full group is encoded into its terms' chains in one pass, so that the
// encoding writes to the current blocks of 512 terms, which stay in the caches, instead of to a
// scattered block of any term at every posting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "storage/fulltext/posting_store.h"
#include "storage/fulltext/varint.h"

// Characters of the Basic Multilingual Plane and the marks of the first tag names are looked up
// in a table, other terms (characters beyond it, later marks) in a hash of 9991 buckets. Used
// by one thread at a time (the segment's writer).
class CPostingBuffer {
 public:
  static constexpr int kHashBuckets = 9991;
  static constexpr int kBlockBytes = 256;
  static constexpr int kBlockDataBytes = kBlockBytes - 4;
  static constexpr int kChunkBytes = 65536;
  // The terms of the direct table: the characters of the Basic Multilingual Plane, and the tag
  // marks of the first names of the string table.
  static constexpr int32_t kDirectTerms = 0x10000;
  static constexpr int32_t kDirectMarks = 0x1000;
  // The postings a group holds at most.
  static constexpr uint32_t kGroupPostings = 16384;

  // A buffer whose chains continue those of store (not owned; it must outlive the buffer): the
  // first posting of a term is its distance from the store's last position of the term.
  explicit CPostingBuffer(CPostingStore* store);
  CPostingBuffer(const CPostingBuffer&) = delete;
  CPostingBuffer& operator=(const CPostingBuffer&) = delete;

  // Appends the posting of the term at position. True on success; false, with nothing added,
  // when position lies before the term's last position (its delta could not be written).
  // Inline for a direct term met before with room in its group: nearly every posting.
  bool Add(int32_t termId, int32_t position) {
    return AddDirect<false>(m_lastAdded.data(), m_groups.data(), termId, position) || AddChecked(termId, position);
  }
  // Add of every term of terms but 0, term k at firstPosition + k, in order: a document's
  // characters. True when every Add succeeded.
  bool AddRun(std::span<const int32_t> terms, int32_t firstPosition);

  // Hands every term's encoded postings and last position to the store (CPostingStore::Add),
  // in the order the terms were first met. 1 when every Add succeeded; 0 at the first that
  // fails (the terms before it are in the store).
  int WriteTo(CPostingStore* store);

  // The memory the buffer holds, in 64 KB chunks: its chains' chunks, and the groups' arrays
  // rounded up to whole chunks.
  size_t ChunkCount() const { return m_chunks.size() + (m_groupBytes + kChunkBytes - 1) / kChunkBytes; }
  // The number of terms with postings.
  size_t TermCount() const { return m_records.size(); }
  // The term's encoded postings; empty for a term not in the buffer.
  std::vector<uint8_t> TermBytes(int32_t termId);

 private:
  // A term's chain: what its encoded postings hold so far. Its last position is its key's in
  // m_lastAdded.
  struct Record {
    int32_t termId = 0;
    int32_t currentBlock = -1;
    int32_t firstBlock = -1;
    int32_t fullBytes = 0;    // the bytes of the blocks before the current one
    uint8_t* next = nullptr;  // where the next byte goes in the current block
    uint8_t* end = nullptr;   // the end of the current block
  };
  // The postings of a group's keys waiting to be encoded (PackPosting of key and delta), in the
  // order added, from postings up to end; room up to limit.
  struct Group {
    std::unique_ptr<uint64_t[]> postings;
    uint64_t* end = nullptr;
    uint64_t* limit = nullptr;
  };
  struct BucketEntry {
    int32_t termId;
    int32_t record;
  };

  // Terms from -kDirectMarks up to kDirectTerms find their record through a table instead of the
  // hash: they are nearly every posting.
  static constexpr uint32_t kDirectSlots = uint32_t{kDirectMarks + kDirectTerms};
  static constexpr int32_t kNoPosition = INT32_MAX;
  // A group holds the postings of the keys that share every bit above the low kGroupKeyBits.
  static constexpr int kGroupKeyBits = 9;
  static constexpr uint32_t kGroupKeys = uint32_t{1} << kGroupKeyBits;
  static constexpr uint32_t GroupOfKey(uint32_t key) { return key >> kGroupKeyBits; }
  static constexpr uint32_t PlaceInGroup(uint32_t key) { return key & (kGroupKeys - 1); }
  // The waiting postings of a 64-byte cache line.
  static constexpr int kPostingsPerLine = 8;
  // A waiting posting: its distance from the key's posting before, then its key's place in the
  // low kGroupKeyBits.
  static constexpr uint64_t PackPosting(uint32_t key, uint32_t delta) {
    return uint64_t{delta} << kGroupKeyBits | PlaceInGroup(key);
  }
  static constexpr uint32_t PostingPlace(uint64_t posting) { return static_cast<uint32_t>(posting) & (kGroupKeys - 1); }
  static constexpr uint32_t PostingDelta(uint64_t posting) { return static_cast<uint32_t>(posting >> kGroupKeyBits); }
  static uint32_t Delta(int32_t position, int32_t last) {
    return static_cast<uint32_t>(position) - static_cast<uint32_t>(last);
  }
  static bool IsDirect(int32_t termId) { return static_cast<uint32_t>(termId) + uint32_t{kDirectMarks} < kDirectSlots; }
  static uint32_t DirectSlot(int32_t termId) { return static_cast<uint32_t>(termId + kDirectMarks); }
  // A term's key in its group and in m_lastAdded: its slot for a direct term, kDirectSlots plus its
  // record for another. The record of a key; -1 past the records (a key not in use may name a
  // direct term's record, which then gets no posting).
  int32_t RecordOfKey(uint32_t key) const {
    if (key < kDirectSlots) return m_directRecords[key];
    return key - kDirectSlots < m_records.size() ? static_cast<int32_t>(key - kDirectSlots) : -1;
  }
  uint32_t KeyOfRecord(size_t record) const {
    const int32_t termId = m_records[record].termId;
    return IsDirect(termId) ? DirectSlot(termId) : kDirectSlots + static_cast<uint32_t>(record);
  }
  static int32_t ByteCount(const Record& record) {
    if (record.currentBlock < 0) return 0;
    return record.fullBytes + kBlockDataBytes - static_cast<int32_t>(record.end - record.next);
  }
  static int32_t BucketOf(int32_t termId);
  // The key of the term, its record made (with the store's last position) when it is new.
  uint32_t KeyOf(int32_t termId);
  int32_t FindRecord(int32_t termId) const;
  // Add of a direct term met before, at or past its last position, with room in its group, into
  // the tables given (m_lastAdded's and m_groups' data); false, with nothing added, for any
  // other, which AddChecked takes. With kBelowNoPosition the caller knows the position lies
  // below kNoPosition: a term not met yet is then told by the compare with its last position.
  template <bool kBelowNoPosition>
  static bool AddDirect(int32_t* lastAdded, Group* groups, int32_t termId, int32_t position) {
    if (!IsDirect(termId)) return false;
    const uint32_t slot = DirectSlot(termId);
    const int32_t last = lastAdded[slot];
    Group& group = groups[GroupOfKey(slot)];
    if (position < last || (!kBelowNoPosition && last == kNoPosition) || group.end == group.limit) return false;
    lastAdded[slot] = position;
    *group.end++ = PackPosting(slot, Delta(position, last));
    // The group's next cache line is mostly in no cache: fetched before its postings come.
    // The address is made as an integer: the line may lie past the group's postings.
    __builtin_prefetch(
        reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(group.end) + kPostingsPerLine * sizeof(uint64_t)), 1);
    return true;
  }
  // Add of a term that is new, not direct or met behind its last position.
  bool AddChecked(int32_t termId, int32_t position);
  // Room for one more posting in the group: it grows up to kGroupPostings, then it is encoded.
  void MakeGroupRoom(uint32_t group);
  // Encodes the group's postings into their chains, emptying it.
  void EncodeGroup(uint32_t group);
  // EncodeGroup of every group.
  void EncodeGroups();
  // A free block, its link set to none.
  int32_t NewBlock();
  uint8_t* Block(int32_t block) const;
  void Append(Record* record, const uint8_t* bytes, int n);
  // Copies the record's chain into out (room for its ByteCount).
  void CopyChain(const Record& record, uint8_t* out) const;

  CPostingStore* m_store;
  std::vector<std::vector<BucketEntry>> m_buckets;
  std::vector<int32_t> m_directRecords;  // the record of each direct term, or -1
  // The last position added of each key (see RecordOfKey); kNoPosition for a direct term not
  // met yet.
  std::vector<int32_t> m_lastAdded;
  std::vector<Record> m_records;
  std::vector<std::unique_ptr<uint8_t[]>> m_chunks;
  std::vector<int32_t> m_freeBlocks;
  // The group of each key's GroupOfKey, and the bytes of their arrays.
  std::vector<Group> m_groups;
  size_t m_groupBytes = 0;
};
