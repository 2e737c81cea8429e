// A query, a stored converted-text record and a term-table image, as a damaged package could hold
// them -> SearchInTextWithTermTable, and its hits marked into a text: the marked text, without
// its marks, is the text itself. Input: {u8 query units; u16 record bytes (little-endian); the
// query's UTF-16LE units; the record; the rest is the image}.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "storage/fulltext/hit_marking.h"
#include "storage/fulltext/text_search.h"

namespace {

constexpr std::u16string_view kText = u"<p>甲乙丙</p>丁\U00020000戊<b>己</b>";

std::u16string WithoutMarks(std::u16string text) {
  for (std::u16string_view mark :
       {std::u16string_view(u"</orvi.emphersize>"), std::u16string_view(u"<orvi.emphersize")}) {
    for (size_t at = text.find(mark); at != std::u16string::npos; at = text.find(mark, at)) {
      const size_t end = mark[1] == u'/' ? at + mark.size() : text.find(u'>', at) + 1;
      text.erase(at, end - at);
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  size_t at = 3;
  const size_t queryUnits = std::min<size_t>(data[0], (size - at) / 2);
  std::u16string query;
  for (size_t i = 0; i < queryUnits; ++i, at += 2) query += static_cast<char16_t>(data[at] | data[at + 1] << 8);
  const size_t recordBytes = std::min<size_t>(data[1] | data[2] << 8, size - at);
  CIndexableText converted;
  if (!converted.Load(data + at, recordBytes)) return 0;
  at += recordBytes;

  CHitCounter counter;
  CHitList hits;
  if (!SearchInTextWithTermTable(&hits, query, converted, data + at, size - at, PunctuationMode::kKeep, &counter)) {
    if (!hits.empty()) abort();
    return 0;
  }
  if (WithoutMarks(WrapHitsWithIds(kText, hits).str()) != kText) abort();
  return 0;
}
