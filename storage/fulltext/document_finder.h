// CDocumentFinder: which document of a term source holds a position, and whether a span of
// positions lies on the characters of one document. A term source numbers each document from
// its stored start, an empty position; the characters follow it and end two positions before
// the next document's start (or before the position limit, for the last document). So the two
// empty positions between documents, and the one after the last text, belong to no span.
#pragma once

#include <cstdint>

#include "storage/fulltext/term_source.h"

// Keeps the last document found as the hint of the next look-up, so asking for positions in
// ascending order costs one forward scan. Used by one thread at a time.
class CDocumentFinder {
 public:
  // Starts over on the term source, which must outlive the finder.
  void Reset(CTermSource* termSource);
  // The document that holds the position; above the last document when it lies beyond the end.
  int Find(int32_t position);
  // True when first and last lie in one document, first after its stored start and last not
  // past its last character.
  bool HoldsSpan(int32_t first, int32_t last);

 private:
  CTermSource* m_termSource = nullptr;
  int m_hint = 0;
};
