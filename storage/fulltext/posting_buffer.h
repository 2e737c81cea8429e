// CPostingBuffer: the postings of a full-text segment added since its last flush, kept in memory
// until Flush hands them to the postings store. Each term's postings are the varint deltas of
// its ascending positions, continuing the delta chain of what the store already holds; they
// live in chains of 256-byte blocks (a 4-byte link, then 252 bytes of data) cut from 64 KB
// chunks.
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

  // A buffer whose chains continue those of store (not owned; it must outlive the buffer): the
  // first posting of a term is its distance from the store's last position of the term.
  explicit CPostingBuffer(CPostingStore* store);
  CPostingBuffer(const CPostingBuffer&) = delete;
  CPostingBuffer& operator=(const CPostingBuffer&) = delete;

  // Appends the posting of the term at position. True on success; false, with nothing added,
  // when position lies before the term's last position (its delta could not be written).
  // Inline for a direct term with room in its block: nearly every posting.
  bool Add(int32_t termId, int32_t position) {
    const int32_t direct = IsDirect(termId) ? m_directRecords[DirectSlot(termId)] : -1;
    return AddAt(direct >= 0 ? &m_records[static_cast<size_t>(direct)] : &RecordOf(termId), position);
  }
  // Add of every term of terms but 0, term k at firstPosition + k, in order: a document's
  // characters. True when every Add succeeded.
  bool AddRun(std::span<const int32_t> terms, int32_t firstPosition);

  // Hands every term's encoded postings and last position to the store (CPostingStore::Add),
  // in the order the terms were first met. 1 when every Add succeeded; 0 at the first that
  // fails (the terms before it are in the store).
  int WriteTo(CPostingStore* store) const;

  // The 64 KB chunks allocated so far.
  size_t ChunkCount() const { return m_chunks.size(); }
  // The number of terms with postings.
  size_t TermCount() const { return m_records.size(); }
  // The term's encoded postings; empty for a term not in the buffer.
  std::vector<uint8_t> TermBytes(int32_t termId) const;

 private:
  struct Record {
    int32_t termId = 0;
    int32_t last = 0;  // the last position added
    int32_t currentBlock = -1;
    int32_t firstBlock = -1;
    int32_t byteCount = 0;
    int32_t room = 0;          // the bytes left in the current block
    uint8_t* next = nullptr;   // where the next byte goes in the current block
  };
  struct BucketEntry {
    int32_t termId;
    int32_t record;
  };

  // Terms from -kDirectMarks up to kDirectTerms find their record through a table instead of the
  // hash: they are nearly every posting.
  static bool IsDirect(int32_t termId) {
    return static_cast<uint32_t>(termId) + uint32_t{kDirectMarks} < uint32_t{kDirectTerms + kDirectMarks};
  }
  static size_t DirectSlot(int32_t termId) { return static_cast<size_t>(termId + kDirectMarks); }
  static int32_t BucketOf(int32_t termId);
  // The record of the term, made (with the store's last position) when it is new.
  Record& RecordOf(int32_t termId);
  int32_t FindRecord(int32_t termId) const;
  // A free block, its link set to none.
  int32_t NewBlock();
  uint8_t* Block(int32_t block) const;
  void Append(Record* record, const uint8_t* bytes, int n);
  // Add for the term's record.
  bool AddAt(Record* record, int32_t position) {
    if (position < record->last || record->room < kMaxVarintBytes) return AddToNewBlock(record, position);
    const int n = EncodeVarint(static_cast<uint32_t>(position) - static_cast<uint32_t>(record->last), record->next);
    record->last = position;
    record->next += n;
    record->room -= n;
    record->byteCount += n;
    return true;
  }
  // Add for a record whose block may lack room for the posting.
  bool AddToNewBlock(Record* record, int32_t position);
  // Copies the record's chain into out (room for its byte count).
  void CopyChain(const Record& record, uint8_t* out) const;

  CPostingStore* m_store;
  std::vector<std::vector<BucketEntry>> m_buckets;
  std::vector<int32_t> m_directRecords;  // the record of each direct term, or -1
  std::vector<Record> m_records;
  std::vector<std::unique_ptr<uint8_t[]>> m_chunks;
  std::vector<int32_t> m_freeBlocks;
};
