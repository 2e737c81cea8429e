// CKeywordSegments: the numbered full-text segments of one full-text column, each a
// CFullTextIndex in its own container beside the database store (keyword_index_segment.h).
// Rows go to the last segment; once its positions pass the rollover position a new segment
// takes the next rows, so no segment comes near the positions' int32 limit.
//
// Segments commit before the table's header does, so a kill between the two leaves documents
// of rows the table never counted, whose numbers the next rows take again. A segment keeps
// every document, so such rows are cut off instead: a segment answers only for rows below the
// first row of every later segment, and when a segment holds rows at or past the table's
// committed rows, the next new row starts a new segment.
// Used by one thread at a time (the store lock).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/int_array.h"
#include "platform/cstring.h"
#include "storage/fulltext/full_text_index.h"

// Whose segments they are: they lie beside the database store at storePath
// (keyword_index_segment.h).
struct CKeywordSegmentPlace {
  CString storePath;
  CString table;
  CString column;
  int32_t indexType = 0;  // the column's index type, with its full-text field
};

class CKeywordSegments {
 public:
  // A segment whose end position exceeds this takes no more rows.
  static constexpr int32_t kRolloverPosition = 0x3FFFFFFF;
  // Segment numbers have three digits.
  static constexpr int kMaxSegments = 999;

  CKeywordSegments() = default;
  CKeywordSegments(const CKeywordSegments&) = delete;
  CKeywordSegments& operator=(const CKeywordSegments&) = delete;

  // For tests only, which reach the rollover with a few rows: replaces kRolloverPosition.
  void SetRolloverPosition(int32_t position) { m_rolloverPosition = position; }

  // Opens segments 1, 2, ... while the container of the next one exists, in the analyser mode
  // of the index type (XML when KDU_FTR_XML_DATA is set), for a table whose committed rows are
  // 0 .. rowCount - 1. 1 on success; 0 when segment 1 does not exist or an existing segment
  // does not open, with nothing kept open (OpenStatus says why).
  int Open(const CKeywordSegmentPlace& place, int32_t rowCount);
  // Why the last Open answered 0, said of the segment's file; success after an Open that answered 1.
  const StoreStatus& OpenStatus() const { return m_openStatus; }

  // Indexes text as the document of row in the last segment. A new row (above every row added
  // since Open) first moves on to a new segment when the last one's end position exceeds the
  // rollover position or stale rows call for it (see above): the last segment is flushed, and
  // the next one made, opened and appended. A row added again (a changed value) stays in the
  // last segment. 1 on success; 0 with no document added when the next segment cannot be made
  // or opened (the list then keeps its segments), when segment kMaxSegments is full, or when
  // the segment refuses the document.
  int AddDocument(int32_t row, std::u16string_view text);

  // The rows whose documents match the query, segment by segment in segment order, each
  // segment's cut off below the first row of every later segment; the parse mode is kDrop when
  // the query holds the no-punctuation marker, kKeep otherwise. Documents added since the last
  // Flush are not searched yet. Empty when the search failed (SearchStatus): a segment's list
  // it read was damaged or could not be read, which the error log names once per segment
  // ("全文索引不能搜索--%s"). Owned by the caller.
  CIntArray SearchRows(std::u16string_view query);
  // The same with each row's match count.
  std::vector<CRowCount> SearchRowPairs(std::u16string_view query);
  // Why the last search failed: the first segment's failure (CFullTextIndex::SearchStatus) with
  // the segment named ("full-text index 'dbBook1_T_C_001.idx': ..."); success otherwise.
  const StoreStatus& SearchStatus() const { return m_searchStatus; }

  // Flushes every segment that took documents since its last flush. 1 on success (also when
  // there was nothing to flush); 0 when a segment's flush failed: that segment then takes no
  // more documents until the segments are opened again.
  int Flush();

  // True when some segment holds documents that no flush has committed.
  bool IsDirty() const;
  int GetSegmentCount() const { return static_cast<int>(m_segments.size()); }
  // The segment's index (0 for segment 1); for checks and tests.
  CFullTextIndex& GetSegment(int index) { return *m_segments[static_cast<size_t>(index)].index; }

 private:
  struct Segment {
    std::unique_ptr<CFullTextIndex> index;
    bool dirty = false;
    bool failureLogged = false;  // a failed search of it is logged once
  };

  // Opens segment k (from 1) and appends it. True on success.
  bool OpenSegment(int k);
  // For each segment, the first row no longer its own: the lowest first row of the segments
  // after it (INT32_MAX for none).
  std::vector<int32_t> RowCuts() const;
  // Flushes the last segment, then makes segment count + 1 and opens it. True on success.
  bool RollOver();
  // Keeps a failure of the last search of segment k (from 0) as m_searchStatus and logs it
  // when it is the segment's first. True when that search succeeded.
  bool SearchSucceeded(size_t k);
  // Runs search(index, cut, &found) over every segment in order (cut: the segment's rows end
  // below it); the answers are dropped, and found cleared, when one failed.
  template <class Found, class Search>
  Found SearchSegments(const Search& search);

  int32_t m_rolloverPosition = kRolloverPosition;
  CKeywordSegmentPlace m_place;
  AnalyserMode m_mode = AnalyserMode::kPlainText;
  std::vector<Segment> m_segments;
  int32_t m_nextRow = 0;  // rows from here on are new
  bool m_startNewSegment = false;
  StoreStatus m_searchStatus;
  StoreStatus m_openStatus;
};
