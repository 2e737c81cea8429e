#include "storage/fulltext/posting_buffer.h"

#include <cstdlib>
#include <cstring>

#include "platform/byte_order.h"
#include "storage/fulltext/varint.h"

using orvi::LoadLE32;
using orvi::StoreLE32;

namespace {

constexpr int32_t kNoBlock = -1;
constexpr int32_t kBlocksPerChunk = CPostingBuffer::kChunkBytes / CPostingBuffer::kBlockBytes;
constexpr size_t kFirstRecordRoom = 1024;
constexpr size_t kBucketGrowth = 10;

}  // namespace

CPostingBuffer::CPostingBuffer(CPostingStore* store)
    : m_store(store), m_buckets(kHashBuckets), m_directRecords(kDirectMarks + kDirectTerms, -1) {
  m_records.reserve(kFirstRecordRoom);
}

int32_t CPostingBuffer::BucketOf(int32_t termId) {
  return static_cast<int32_t>(std::llabs(static_cast<int64_t>(termId)) % kHashBuckets);
}

int32_t CPostingBuffer::FindRecord(int32_t termId) const {
  if (IsDirect(termId)) return m_directRecords[DirectSlot(termId)];
  for (const BucketEntry& entry : m_buckets[static_cast<size_t>(BucketOf(termId))]) {
    if (entry.termId == termId) return entry.record;
  }
  return -1;
}

CPostingBuffer::Record& CPostingBuffer::RecordOf(int32_t termId) {
  const int32_t found = FindRecord(termId);
  if (found >= 0) return m_records[static_cast<size_t>(found)];
  const int32_t index = static_cast<int32_t>(m_records.size());
  if (IsDirect(termId)) {
    m_directRecords[DirectSlot(termId)] = index;
  } else {
    std::vector<BucketEntry>& bucket = m_buckets[static_cast<size_t>(BucketOf(termId))];
    if (bucket.size() == bucket.capacity()) bucket.reserve(bucket.size() + kBucketGrowth);
    bucket.push_back({termId, index});
  }
  Record record;
  record.termId = termId;
  record.last = m_store ? m_store->GetEntryValue(termId) : 0;
  m_records.push_back(record);
  return m_records.back();
}

uint8_t* CPostingBuffer::Block(int32_t block) const {
  return m_chunks[static_cast<size_t>(block / kBlocksPerChunk)].get() +
         static_cast<size_t>(block % kBlocksPerChunk) * kBlockBytes;
}

int32_t CPostingBuffer::NewBlock() {
  if (m_freeBlocks.empty()) {
    const int32_t first = static_cast<int32_t>(m_chunks.size()) * kBlocksPerChunk;
    m_chunks.push_back(std::make_unique<uint8_t[]>(kChunkBytes));
    // Handed out in ascending order, so a term's chain runs forward through memory.
    for (int32_t block = first + kBlocksPerChunk - 1; block >= first; --block) m_freeBlocks.push_back(block);
  }
  const int32_t block = m_freeBlocks.back();
  m_freeBlocks.pop_back();
  StoreLE32(Block(block), static_cast<uint32_t>(kNoBlock));
  return block;
}

void CPostingBuffer::Append(Record* record, const uint8_t* bytes, int n) {
  while (n > 0) {
    if (record->room == 0) {
      const int32_t block = NewBlock();
      if (record->currentBlock == kNoBlock) {
        record->firstBlock = block;
      } else {
        StoreLE32(Block(record->currentBlock), static_cast<uint32_t>(block));
      }
      record->currentBlock = block;
      record->room = kBlockDataBytes;
      record->next = Block(block) + 4;
    }
    const int take = std::min(n, record->room);
    std::memcpy(record->next, bytes, static_cast<size_t>(take));
    record->next += take;
    record->room -= take;
    record->byteCount += take;
    bytes += take;
    n -= take;
  }
}

bool CPostingBuffer::AddRun(std::span<const int32_t> terms, int32_t firstPosition) {
  // The tables are read through locals: every posting's byte writes could change the members,
  // so the compiler would fetch them again at every term. The direct table keeps its place; the
  // records move when a new one is made.
  const int32_t* const direct = m_directRecords.data();
  Record* records = m_records.data();
  bool added = true;
  for (size_t k = 0; k < terms.size(); ++k) {
    const int32_t termId = terms[k];
    if (termId == 0) continue;
    const int32_t at = IsDirect(termId) ? direct[DirectSlot(termId)] : -1;
    Record* record = nullptr;
    if (at >= 0) {
      record = records + at;
    } else {
      record = &RecordOf(termId);
      records = m_records.data();
    }
    added &= AddAt(record, firstPosition + static_cast<int32_t>(k));
  }
  return added;
}

bool CPostingBuffer::AddToNewBlock(Record* record, int32_t position) {
  if (position < record->last) return false;
  const uint32_t delta = static_cast<uint32_t>(position) - static_cast<uint32_t>(record->last);
  record->last = position;
  uint8_t varint[kMaxVarintBytes];
  Append(record, varint, EncodeVarint(delta, varint));
  return true;
}

void CPostingBuffer::CopyChain(const Record& record, uint8_t* out) const {
  int32_t left = record.byteCount;
  for (int32_t block = record.firstBlock; left > 0; block = static_cast<int32_t>(LoadLE32(Block(block)))) {
    const int32_t take = std::min(left, kBlockDataBytes);
    std::memcpy(out, Block(block) + 4, static_cast<size_t>(take));
    out += take;
    left -= take;
  }
}

std::vector<uint8_t> CPostingBuffer::TermBytes(int32_t termId) const {
  const int32_t found = FindRecord(termId);
  if (found < 0) return {};
  const Record& record = m_records[static_cast<size_t>(found)];
  std::vector<uint8_t> bytes(static_cast<size_t>(record.byteCount));
  CopyChain(record, bytes.data());
  return bytes;
}

int CPostingBuffer::WriteTo(CPostingStore* store) const {
  std::vector<uint8_t> bytes;
  for (const Record& record : m_records) {
    if (record.byteCount == 0) continue;
    bytes.resize(static_cast<size_t>(record.byteCount));
    CopyChain(record, bytes.data());
    if (!store->Add(record.termId, record.last, bytes.data(), record.byteCount)) return 0;
  }
  return 1;
}
