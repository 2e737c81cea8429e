// Query text (UTF-16LE after a first byte that picks the term mode) -> ParseQuery unbound and
// bound to a small term source; the texts, the XML, the documents and the hits must come out
// without a fault, the documents ascending and the hits sorted inside the position limit.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "storage/fulltext/memory_term_source_for_tests.h"
#include "storage/fulltext/query_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto mode = static_cast<PunctuationMode>(data[0] % 3);
  std::u16string text;
  for (size_t i = 1; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));

  if (const auto unbound = ParseQuery(text, nullptr, mode)) {
    unbound->ToXml();
    unbound->PlainText();
    unbound->DisplayText();
  }
  QueryToExprXml(text);

  CMemoryTermSource source(
      {u"<p>AB,C</p>", u"", u"xA<q>BA</q>", u"<orvi.versions><version.lem>A</version.lem></orvi.versions>"});
  const int last = source.GetLastDocument();
  if (const auto documents = ParseQuery(text, &source, mode)) {
    int previous = -1;
    for (int d = documents->NextDocumentCount(-1).document; d <= last; d = documents->NextDocumentCount(d).document) {
      if (d <= previous) abort();
      previous = d;
    }
  }
  if (const auto hits = ParseQuery(text, &source, mode)) {
    CHitCounter counter;
    int32_t previous = -1;
    for (const CHit& hit : hits->Evaluate(-1, -1, &counter)) {
      if (hit.pos <= previous || hit.len < 1 || hit.pos + hit.len > source.GetEndPosition()) abort();
      previous = hit.pos;
    }
  }
  return 0;
}
