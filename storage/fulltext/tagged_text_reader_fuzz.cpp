// Bytes as UTF-16LE tagged text -> CTaggedTextReader::Read in each punctuation mode and
// ListPageBreaks; every offset, run, mark and map pair they give stays inside the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/byte_order.h"
#include "storage/fulltext/tagged_text_reader.h"

namespace {

void Check(bool ok) {
  // Aborts rather than asserts, so a broken rule still stops the run in a build with NDEBUG.
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An odd last byte is left out: 7 bytes give 3 units.
  const std::u16string text = orvi::LoadUtf16LE(data, size / 2);
  const int32_t length = static_cast<int32_t>(text.size());
  CStringTable table;
  CTaggedTextReader reader(&table, false);
  reader.SetSkippedTags({u"pb", u"dec"});
  // One reader and one table serve all three modes, so the later reads meet tag names that the
  // first has already added.
  for (PunctuationMode mode : {PunctuationMode::kKeep, PunctuationMode::kAny, PunctuationMode::kDrop}) {
    CIndexableText out;
    reader.Read(&out, text, mode, true);
    const int32_t codes = static_cast<int32_t>(out.codes.size());
    Check(codes <= length);
    int32_t position = 0;
    for (const CTagMark& mark : out.tagMarks) {
      // Adjacent tags share a position, so equal positions pass; a code is a negated id and stays
      // below zero.
      Check(mark.position >= position && mark.position <= codes && mark.code < 0);
      position = mark.position;
    }
    int32_t runEnd = 0;
    for (const CHit& run : out.textRuns) {
      Check(run.id == 0 && run.pos >= runEnd && run.len > 0 && run.pos + run.len <= length);
      runEnd = run.pos + run.len;
    }
    // The character takes two units, so both must lie inside the text.
    for (int32_t offset : out.supplementaryOffsets) Check(offset >= 0 && offset + 2 <= length);
    CPositionMap::Pair last{0, 0};
    for (const CPositionMap::Pair& pair : out.positionMap.GetPairs()) {
      // Output offsets may repeat but source offsets must grow: "<>A" gives the pair {0, 2}, which
      // passes against the initial {0, 0}.
      Check(pair.outputOffset >= last.outputOffset && pair.outputOffset <= codes);
      Check(pair.sourceOffset > last.sourceOffset && pair.sourceOffset <= length);
      last = pair;
    }
  }
  std::vector<CPageBreak> breaks;
  int32_t counter = 0;
  reader.ListPageBreaks(&breaks, text, &counter);
  Check(counter == static_cast<int32_t>(breaks.size()));
  for (const CPageBreak& entry : breaks) {
    // The bounds are tested first because the last test indexes the text.
    Check(entry.sourceOffset >= 0 && entry.sourceOffset < length && text[entry.sourceOffset] == u'<');
  }
  return 0;
}
