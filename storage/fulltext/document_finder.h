// CDocumentFinder: which document of a term source holds a position, and whether a span of
// positions lies on the characters of one document. A term source numbers each document from
// its stored start, an empty position; the characters follow it and end two positions before
// the next document's start (or before the position limit, for the last document). So the two
// empty positions between documents, and the one after the last text, belong to no span.
#pragma once

#include <cstdint>

#include "storage/fulltext/term_source.h"

// Keeps the last document found, with the stretch of positions it holds, so that asking for
// positions in ascending order costs one forward scan and a position in the same document
// costs no call of the term source. The term source takes no documents while a finder reads
// it (a search reads a source that is not being fed). Used by one thread at a time.
class CDocumentFinder {
 public:
  // Starts over on the term source, which must outlive the finder.
  void Reset(CTermSource* termSource);
  // The document that holds the position; above the last document when it lies beyond the end.
  int Find(int32_t position);
  // True when first and last (first ≤ last) lie in one document, first after its stored start
  // and last not past its last character.
  bool HoldsSpan(int32_t first, int32_t last);
  // The document's stored start (as the term source's GetDocumentStart), without asking the
  // term source when it is the last document found or the one after it.
  int32_t StartOf(int document);
  // The term source's last document when the finder was reset.
  int LastDocument() const { return m_lastDocument; }

 private:
  // Makes the span's document (one of the term source's) the hint.
  void Adopt(const CDocumentSpan& span);

  CTermSource* m_termSource = nullptr;
  int m_lastDocument = -1;
  int m_hint = 0;
  // The hint's stored start and last character, and the next document's start (for the last
  // document, its own start: an empty stretch, so that its end is always asked of the term
  // source).
  int32_t m_hintStart = 0;
  int32_t m_hintLast = 0;
  int32_t m_nextStart = 0;
};
