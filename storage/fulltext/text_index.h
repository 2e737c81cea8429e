// CTextIndex: a throw-away term source over the text of one document, built for one query so
// that the query expressions of the full-text index can find and mark hits inside a single
// chapter. Its one document holds positions 0 .. n - 1 (one per code of the converted text);
// tag marks may stand at n too. Only the query's characters, their variants and the marks the
// query's scopes need get positions.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "storage/fulltext/indexable_text.h"
#include "storage/fulltext/punctuation_mode.h"
#include "storage/fulltext/string_table.h"
#include "storage/fulltext/term_node.h"
#include "storage/fulltext/term_source.h"

// Made, built, searched and deleted by one search on one thread.
class CTextIndex final : public CTermSource {
 public:
  // The node of the term with its use count raised. When there is none: with create a new
  // empty node (use count 1), cached and returned; otherwise null. Owned by the index.
  CPositionSource* GetTermNode(int32_t termId, bool create) override;
  // -1 for document 0 or less: like a segment's stored start, the position before the
  // document's first character, so that matches start after it. Else the end marker plus 1.
  int32_t GetDocumentStart(int document) override;
  // 1 when the position is at or beyond the end marker, else 0. The hint is not read.
  int FindDocument(int hint, int32_t position) override;
  // 0: there is one document.
  int GetLastDocument() override { return 0; }
  // The end marker: the code count of the last build plus 1 (0 before any build).
  int32_t GetEndPosition() override { return m_endMarker; }
  // The id of the tag name in this index's string table; -1 when absent.
  int32_t GetStringId(std::u16string_view text) override { return m_stringTable.Lookup(text); }
  // The number of positions of the term's node; 0 without a node. Use counts stay as they are.
  int32_t GetTermSize(int32_t termId) override;

  // Reads the tagged text with this index's string table, which learns its tag names, and
  // returns the converted text (owned by the caller); map asks for the position map.
  CIndexableText Analyse(std::u16string_view text, PunctuationMode mode, bool map);

  // Each build drops every node made before (no tree bound to this index may remain), makes the
  // end marker codes.size() + 1, and makes an empty node for every code point of the query text
  // and each of its variants (the variant map, every kind of relation). Then every code at
  // position i that has such a node gets i. Codes past INT32_MAX - 2 are not read.
  void Build(std::u16string_view query, std::span<const int32_t> codes);
  // The same, and every mark whose code is in markSet gets its position in the node of that
  // code (made when missing). Marks outside 0 .. codes.size() are dropped.
  void BuildWithMarks(std::u16string_view query, std::span<const int32_t> codes, std::span<const CTagMark> marks,
                      std::span<const int32_t> markSet);
  // The same for the marks whose code is markA or markB.
  void BuildWithTwoMarks(std::u16string_view query, std::span<const int32_t> codes, std::span<const CTagMark> marks,
                         int32_t markA, int32_t markB);

  // The string table that tag names are read into and looked up in (in memory only); a search
  // over a text converted earlier loads its stored image here before building.
  CStringTable& GetStringTable() { return m_stringTable; }

 private:
  // One build; keep tells which mark codes get positions.
  template <class KeepMark>
  void Fill(std::u16string_view query, std::span<const int32_t> codes, std::span<const CTagMark> marks,
            const KeepMark& keep);

  CStringTable m_stringTable;
  int32_t m_endMarker = 0;
};
