// Converted-text record bytes -> CIndexableText::Load; a record that loads writes back its own
// first bytes, and building the index of one text over it stays inside the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "storage/fulltext/indexable_text.h"
#include "storage/fulltext/text_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CIndexableText text;
  if (!text.Load(data, size)) {
    if (!text.codes.empty() || !text.tagMarks.empty() || !text.supplementaryOffsets.empty() ||
        !text.positionMap.GetPairs().empty() || !text.textRuns.empty()) {
      abort();
    }
    return 0;
  }
  const std::vector<uint8_t> bytes = text.ToBytes();
  if (bytes.size() > size || std::memcmp(bytes.data(), data, bytes.size()) != 0) abort();

  // The stored marks and codes drive the index of one text: every position it holds is inside.
  CTextIndex index;
  std::vector<int32_t> markCodes;
  for (const CTagMark& mark : text.tagMarks) markCodes.push_back(mark.code);
  index.BuildWithMarks(u"\u4e00A", text.codes, text.tagMarks, markCodes);
  const int32_t end = index.GetEndPosition();
  for (int32_t term : markCodes) {
    CPositionSource* node = index.GetTermNode(term, false);
    if (!node) continue;
    CReadState state;
    int32_t last = -1;
    for (int32_t p = node->Next(&state, -1); p <= end; p = node->Next(&state, p)) {
      if (p <= last || p < 0 || p >= end) abort();
      last = p;
    }
  }
  return 0;
}
