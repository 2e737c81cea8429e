/*
 * Turns the five lists of an indexable text into one flat little-endian record and back. Load
 * clears the lists, checks the header and the size its counts ask for, then walks one pointer
 * through the arrays; ToBytes writes the same fields in the same order. The two must change
 * together, since nothing in the record names or separates its arrays.
 */
#include "storage/fulltext/indexable_text.h"

#include "platform/byte_order.h"

using orvi::AppendLE32;

namespace {

// The magic and five counts are six 32-bit words: 6 × 4 = 24.
constexpr size_t kHeaderBytes = 24;

int32_t LoadI32(const uint8_t* p) { return static_cast<int32_t>(orvi::LoadLE32(p)); }

void AppendI32(std::vector<uint8_t>* out, int32_t value) { AppendLE32(out, static_cast<uint32_t>(value)); }

}  // namespace

void CIndexableText::Clear() {
  codes.clear();
  tagMarks.clear();
  supplementaryOffsets.clear();
  positionMap.Clear();
  textRuns.clear();
}

bool CIndexableText::Load(const uint8_t* data, size_t size) {
  // Clearing first leaves the lists empty on a failed return, and keeps AddPair from adding to the
  // pairs of an earlier load.
  Clear();
  if (!data || size < kHeaderBytes || orvi::LoadLE32(data) != INDEXABLE_TEXT_MAGIC) return false;
  uint64_t k[5];
  for (int i = 0; i < 5; ++i) k[i] = orvi::LoadLE32(data + 4 + 4 * i);
  // Each count is below 2^32, so the sum stays far inside 64 bits.
  const uint64_t needed = kHeaderBytes + 4 * k[0] + 8 * k[1] + 4 * k[2] + 8 * k[3] + 12 * k[4];
  // Must come before the resizes: a count of 2^32 - 1 codes would otherwise ask for about 16 GiB.
  if (needed > size) return false;

  const uint8_t* p = data + kHeaderBytes;
  codes.resize(static_cast<size_t>(k[0]));
  for (int32_t& code : codes) {
    code = LoadI32(p);
    p += 4;
  }
  tagMarks.resize(static_cast<size_t>(k[1]));
  for (CTagMark& mark : tagMarks) {
    mark = {LoadI32(p), LoadI32(p + 4)};
    p += 8;
  }
  supplementaryOffsets.resize(static_cast<size_t>(k[2]));
  for (int32_t& offset : supplementaryOffsets) {
    offset = LoadI32(p);
    p += 4;
  }
  for (uint64_t i = 0; i < k[3]; ++i, p += 8) positionMap.AddPair(LoadI32(p), LoadI32(p + 4));
  textRuns.resize(static_cast<size_t>(k[4]));
  for (CHit& run : textRuns) {
    run = {LoadI32(p), LoadI32(p + 4), LoadI32(p + 8)};
    p += 12;
  }
  return true;
}

std::vector<uint8_t> CIndexableText::ToBytes() const {
  const std::vector<CPositionMap::Pair>& pairs = positionMap.GetPairs();
  std::vector<uint8_t> bytes;
  bytes.reserve(kHeaderBytes + 4 * codes.size() + 8 * tagMarks.size() + 4 * supplementaryOffsets.size() +
                8 * pairs.size() + 12 * textRuns.size());
  AppendLE32(&bytes, INDEXABLE_TEXT_MAGIC);
  // Same order as k[0] to k[4] in Load, which sizes each array by its count's place here.
  for (size_t count : {codes.size(), tagMarks.size(), supplementaryOffsets.size(), pairs.size(), textRuns.size()}) {
    AppendLE32(&bytes, static_cast<uint32_t>(count));
  }
  for (int32_t code : codes) AppendI32(&bytes, code);
  for (const CTagMark& mark : tagMarks) {
    AppendI32(&bytes, mark.position);
    AppendI32(&bytes, mark.code);
  }
  for (int32_t offset : supplementaryOffsets) AppendI32(&bytes, offset);
  for (const CPositionMap::Pair& pair : pairs) {
    AppendI32(&bytes, pair.outputOffset);
    AppendI32(&bytes, pair.sourceOffset);
  }
  for (const CHit& run : textRuns) {
    AppendI32(&bytes, run.id);
    AppendI32(&bytes, run.pos);
    AppendI32(&bytes, run.len);
  }
  return bytes;
}
