/*
 * Collects term positions in memory as varint deltas and hands each term's bytes to a store. An
 * added position becomes a delta from the term's last one and waits in the array of its key's
 * group; when that array may grow no further, or before bytes are read out, the group is encoded
 * into chains of blocks. Waiting deltas follow those already in the chain, so TermBytes and
 * WriteTo encode every group first. Adding a new term may move the record, last-position and group
 * arrays, so pointers into them must not be kept across it.
 */
#include "storage/fulltext/posting_buffer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/byte_order.h"
#include "storage/fulltext/varint.h"

using orvi::LoadLE32;
using orvi::StoreLE32;

namespace {

constexpr int32_t kNoBlock = -1;
constexpr int32_t kBlocksPerChunk = CPostingBuffer::kChunkBytes / CPostingBuffer::kBlockBytes;
constexpr size_t kFirstRecordRoom = 1024;
constexpr size_t kBucketGrowth = 10;
// A group's first room: a buffer of a few short documents takes little memory.
constexpr uint32_t kFirstGroupPostings = 64;

}  // namespace

// Every direct slot gets its last position and its group here, 69632 slots in 136 groups of 512,
// so that AddDirect can index both tables without a size check. KeyOf extends them for other
// terms.
CPostingBuffer::CPostingBuffer(CPostingStore* store)
    : m_store(store),
      m_buckets(kHashBuckets),
      m_directRecords(kDirectSlots, -1),
      m_lastAdded(kDirectSlots, kNoPosition),
      m_groups(GroupOfKey(kDirectSlots - 1) + 1) {
  m_records.reserve(kFirstRecordRoom);
}

// Widened to 64 bits before the absolute value is taken, since that of INT32_MIN does not fit in
// 32.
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

// Record indexes are shared by both kinds of term, the keys past kDirectSlots are not: if record 5
// is the first term that is not direct, its key is 69637, and 69632 to 69636 stay unused.
uint32_t CPostingBuffer::KeyOf(int32_t termId) {
  const int32_t found = FindRecord(termId);
  if (found >= 0) return IsDirect(termId) ? DirectSlot(termId) : kDirectSlots + static_cast<uint32_t>(found);
  const int32_t index = static_cast<int32_t>(m_records.size());
  Record record;
  record.termId = termId;
  m_records.push_back(record);
  uint32_t key = 0;
  if (IsDirect(termId)) {
    key = DirectSlot(termId);
    m_directRecords[key] = index;
  } else {
    std::vector<BucketEntry>& bucket = m_buckets[static_cast<size_t>(BucketOf(termId))];
    if (bucket.size() == bucket.capacity()) bucket.reserve(bucket.size() + kBucketGrowth);
    bucket.push_back({termId, index});
    key = kDirectSlots + static_cast<uint32_t>(index);
    m_lastAdded.resize(key + 1);
    if (GroupOfKey(key) >= m_groups.size()) m_groups.resize(GroupOfKey(key) + 1);
  }
  // The delta chain starts at the store's last position: with 100 stored, adding 150 gives a delta
  // of 50. Without a store it starts at 0. For a direct term this also replaces kNoPosition, which
  // opens the inline path to its later postings.
  m_lastAdded[key] = m_store ? m_store->GetEntryValue(termId) : 0;
  return key;
}

uint8_t* CPostingBuffer::Block(int32_t block) const {
  // Block 300 lies in chunk 1, 44 * 256 bytes in. Growing m_chunks moves only the owning pointers,
  // so the next and end of the records stay valid.
  return m_chunks[static_cast<size_t>(block / kBlocksPerChunk)].get() +
         static_cast<size_t>(block % kBlocksPerChunk) * kBlockBytes;
}

int32_t CPostingBuffer::NewBlock() {
  if (m_freeBlocks.empty()) {
    const int32_t first = static_cast<int32_t>(m_chunks.size()) * kBlocksPerChunk;
    m_chunks.push_back(std::make_unique_for_overwrite<uint8_t[]>(kChunkBytes));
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
    // A new record has both pointers null and so takes its first block here too. A block filled to
    // its last byte gets a successor only when another byte comes.
    if (record->next == record->end) {
      const int32_t block = NewBlock();
      if (record->currentBlock == kNoBlock) {
        record->firstBlock = block;
      } else {
        // The link is written into the block being left, which is full, so it counts as exactly
        // 252 bytes.
        StoreLE32(Block(record->currentBlock), static_cast<uint32_t>(block));
        record->fullBytes += kBlockDataBytes;
      }
      record->currentBlock = block;
      record->next = Block(block) + 4;
      record->end = record->next + kBlockDataBytes;
    }
    const int take = std::min(n, static_cast<int>(record->end - record->next));
    std::memcpy(record->next, bytes, static_cast<size_t>(take));
    record->next += take;
    bytes += take;
    n -= take;
  }
}

bool CPostingBuffer::AddChecked(int32_t termId, int32_t position) {
  const uint32_t key = KeyOf(termId);
  const int32_t last = m_lastAdded[key];
  // An equal position passes and gives a delta of 0; a lower one would wrap around to a huge
  // unsigned delta.
  if (position < last) return false;
  m_lastAdded[key] = position;
  // Taken after KeyOf, which may resize m_groups. MakeGroupRoom changes the group in place, so the
  // reference holds across that call.
  Group& group = m_groups[GroupOfKey(key)];
  if (group.end == group.limit) MakeGroupRoom(GroupOfKey(key));
  *group.end++ = PackPosting(key, Delta(position, last));
  return true;
}

bool CPostingBuffer::AddRun(std::span<const int32_t> terms, int32_t firstPosition) {
  // The tables are read through locals: the compiler would otherwise fetch the members again
  // after every store. They change only in the calls made out of the loop.
  int32_t* lastAdded = m_lastAdded.data();
  Group* groups = m_groups.data();
  bool added = true;
  // A run that reaches kNoPosition is posted through Add; below it, a term not met yet stands
  // behind the position and fails AddDirect's one compare of the last position.
  if (int64_t{firstPosition} + static_cast<int64_t>(terms.size()) > kNoPosition) {
    for (size_t k = 0; k < terms.size(); ++k) {
      if (terms[k] != 0) added &= Add(terms[k], firstPosition + static_cast<int32_t>(k));
    }
    return added;
  }
  for (size_t k = 0; k < terms.size(); ++k) {
    const int32_t termId = terms[k];
    if (termId == 0) continue;
    const int32_t position = firstPosition + static_cast<int32_t>(k);
    if (AddDirect<true>(lastAdded, groups, termId, position)) continue;
    // A refused term makes the result false but does not stop the run.
    added &= AddChecked(termId, position);
    // KeyOf may have resized both vectors, leaving the old pointers dangling.
    lastAdded = m_lastAdded.data();
    groups = m_groups.data();
  }
  return added;
}

void CPostingBuffer::MakeGroupRoom(uint32_t index) {
  Group& group = m_groups[index];
  const uint32_t count = static_cast<uint32_t>(group.end - group.postings.get());
  const uint32_t capacity = static_cast<uint32_t>(group.limit - group.postings.get());
  if (capacity == kGroupPostings) {
    EncodeGroup(index);
    return;
  }
  // Capacities run 64, 128 and so on up to 16384; from there the group is encoded and its array
  // used again.
  const uint32_t grownCapacity = std::min(std::max(capacity * 2, kFirstGroupPostings), kGroupPostings);
  auto grown = std::make_unique_for_overwrite<uint64_t[]>(grownCapacity);
  std::copy_n(group.postings.get(), count, grown.get());
  group.postings = std::move(grown);
  group.end = group.postings.get() + count;
  group.limit = group.postings.get() + grownCapacity;
  // Only the growth is added: going from 64 to 128 postings counts 512 bytes more.
  m_groupBytes += size_t{grownCapacity - capacity} * sizeof(uint64_t);
}

void CPostingBuffer::EncodeGroup(uint32_t index) {
  Group& group = m_groups[index];
  const uint64_t* posting = group.postings.get();
  const uint64_t* const end = group.end;
  if (posting == end) return;
  // The records of the group's keys by place (a key not in use has no posting),
  // fetched now, and their current blocks after them: the pass below writes to these alone.
  std::array<Record*, kGroupKeys> records;
  for (uint32_t place = 0; place < kGroupKeys; ++place) {
    const int32_t record = RecordOfKey((index << kGroupKeyBits) | place);
    // These pointers hold for the whole pass, as Append adds blocks but no records.
    records[place] = record >= 0 ? &m_records[static_cast<size_t>(record)] : nullptr;
    if (records[place]) __builtin_prefetch(records[place]);
  }
  for (const Record* record : records) {
    if (record) __builtin_prefetch(record->next, 1);
  }
  for (; posting < end; ++posting) {
    Record* const record = records[PostingPlace(*posting)];
    const uint32_t delta = PostingDelta(*posting);
    uint8_t* const next = record->next;
    // A record without a block has no room by this test, so Append gives it its first one.
    if (record->end - next >= kMaxVarintBytes) {
      record->next = EncodeVarintInRoom(delta, next);
      continue;
    }
    // The varint may run into a new block.
    uint8_t varint[kMaxVarintBytes];
    Append(record, varint, EncodeVarint(delta, varint));
  }
  group.end = group.postings.get();
}

void CPostingBuffer::EncodeGroups() {
  for (uint32_t index = 0; index < m_groups.size(); ++index) EncodeGroup(index);
}

void CPostingBuffer::CopyChain(const Record& record, uint8_t* out) const {
  int32_t left = ByteCount(record);
  // The byte count ends the walk, not the link: 262 bytes are 252 from the first block and 10 from
  // the second. With no bytes, firstBlock is never followed.
  for (int32_t block = record.firstBlock; left > 0; block = static_cast<int32_t>(LoadLE32(Block(block)))) {
    const int32_t take = std::min(left, kBlockDataBytes);
    std::memcpy(out, Block(block) + 4, static_cast<size_t>(take));
    out += take;
    left -= take;
  }
}

std::vector<uint8_t> CPostingBuffer::TermBytes(int32_t termId) {
  EncodeGroups();
  const int32_t found = FindRecord(termId);
  if (found < 0) return {};
  const Record& record = m_records[static_cast<size_t>(found)];
  std::vector<uint8_t> bytes(static_cast<size_t>(ByteCount(record)));
  CopyChain(record, bytes.data());
  return bytes;
}

int CPostingBuffer::WriteTo(CPostingStore* store) {
  EncodeGroups();
  std::vector<uint8_t> bytes;
  for (size_t index = 0; index < m_records.size(); ++index) {
    const Record& record = m_records[index];
    const int32_t byteCount = ByteCount(record);
    // A term whose only Add was refused has a record but no bytes.
    if (byteCount == 0) continue;
    bytes.resize(static_cast<size_t>(byteCount));
    CopyChain(record, bytes.data());
    // The last position goes along with the bytes because the store's next deltas start from it.
    // Nothing is cleared here, so the chains still hold their bytes afterwards.
    if (!store->Add(record.termId, m_lastAdded[KeyOfRecord(index)], bytes.data(), byteCount)) return 0;
  }
  return 1;
}
