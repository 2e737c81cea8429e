// CTermSource: what query expressions are evaluated against. It numbers the indexed
// character positions of its documents, gives each term's positions as a CPositionSource,
// and answers which document holds a position. The full-text index of a column segment and
// the throw-away index of one text implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "common/char_variant_map.h"
#include "storage/fulltext/position_source.h"
#include "storage/fulltext/term_node_cache.h"

// A document found for a position, with the stretch its characters fill: they stand after its
// stored start, up to and including last. For no document of the source (a position beyond the
// end) the stretch holds no position.
struct CDocumentSpan {
  int document = 0;
  int32_t start = std::numeric_limits<int32_t>::max();
  int32_t last = std::numeric_limits<int32_t>::min();

  // True when first and last (first ≤ last) both lie on the document's characters.
  bool Holds(int32_t first, int32_t lastPosition) const { return first > start && lastPosition <= last; }
};

// A term source and its sources are used by one thread at a time (the callers' store lock);
// an implementation that can be reached from more threads locks its node cache itself.
class CTermSource {
 public:
  virtual ~CTermSource() = default;

  // The position source of the term (a code point, or a tag mark's negated string id), owned
  // by this source's node cache, with its use count raised. Whether an absent term gets an
  // empty source or null depends on create and the implementation (see each).
  virtual CPositionSource* GetTermNode(int32_t termId, bool create) = 0;
  // The first position of the document (see each implementation for the numbering).
  virtual int32_t GetDocumentStart(int document) = 0;
  // From document hint on, the document that holds the position; one past the last document
  // when the position lies beyond the end.
  virtual int FindDocument(int hint, int32_t position) = 0;
  // FindDocument's document with its stored start and last character (see CDocumentSpan);
  // no document's span for a position beyond the end. A source that reads the starts to find
  // the document gives them from the same read.
  virtual CDocumentSpan FindDocumentSpan(int hint, int32_t position) {
    const int document = FindDocument(hint, position);
    return document >= 0 && document <= GetLastDocument() ? SpanOf(document) : CDocumentSpan{document};
  }
  // Of the count ascending starts, keeps in order at the front those whose stretch of length
  // positions (length ≥ 1) lies on one document's characters (as CDocumentSpan::Holds), each
  // with that document in documents (room for count); returns how many are kept. A source whose
  // lookups miss the cache fetches what they read ahead of them, so that the misses overlap;
  // here each is found from the document before, and a start before the next document's needs
  // no look.
  virtual size_t KeepInDocuments(int32_t* starts, size_t count, int32_t length, int* documents) {
    CDocumentSpan span;
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
      const int32_t start = starts[i];
      if (int64_t{start} >= int64_t{span.last} + 2) span = FindDocumentSpan(span.document, start);
      starts[kept] = start;
      documents[kept] = span.document;
      kept += span.Holds(start, start + length - 1) ? 1 : 0;
    }
    return kept;
  }
  // The span of one of the source's documents: its characters end two positions before the
  // next document's start, or before the position limit for the last document.
  CDocumentSpan SpanOf(int document) {
    const int32_t next = document < GetLastDocument() ? GetDocumentStart(document + 1) : GetEndPosition();
    return {document, GetDocumentStart(document), next - 2};
  }
  // The last document's index; -1 when there is none.
  virtual int GetLastDocument() = 0;
  // The position limit: no term or mark is posted at or beyond it, and an exhausted source
  // answers it plus 1.
  virtual int32_t GetEndPosition() = 0;
  // The string-table id of a tag name ("x", or "/x" for its end tag); negative when absent.
  virtual int32_t GetStringId(std::u16string_view text) = 0;
  // The index's flags; 0 here.
  virtual uint32_t GetFlags() { return 0; }
  // The character-variant map the query's variant options read.
  virtual CCharVariantMap* GetVariantMap() { return CCharVariantMap::GetInstance(CCharVariantMap::kVariantFile); }
  // How much is stored for the term (bytes of postings, or positions); 0 here and for an
  // absent term.
  virtual int32_t GetTermSize(int32_t /*termId*/) { return 0; }

 protected:
  CTermNodeCache m_nodeCache;
};
