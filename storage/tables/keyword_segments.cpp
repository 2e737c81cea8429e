/*
 * Spreads a column's documents over a growing list of full-text segments and joins their answers.
 * Open loads the segments in number order and notes whether rows unknown to the table call for a
 * fresh one. AddDocument writes to the last segment, rolling over first when needed, and marks it
 * dirty for Flush. Searches visit the segments in order and drop rows that a later segment has
 * taken over. Until Open has answered 1 the list is empty and documents are refused.
 */
#include "storage/tables/keyword_segments.h"

#include <algorithm>
#include <climits>

#include "common/error_log.h"
#include "common/file_util.h"
#include "common/path_pieces.h"
#include "storage/fulltext/query_parser.h"
#include "storage/tables/column_desc.h"
#include "storage/tables/keyword_index_segment.h"
#include "storage/tables/table_names.h"

namespace {

PunctuationMode QueryMode(std::u16string_view query) {
  return IsNoPunctuationQuery(query) ? PunctuationMode::kDrop : PunctuationMode::kKeep;
}

const std::vector<CPositionTable::Run>& RunsOf(const CFullTextIndex& index) {
  return index.GetPositionTable().GetRuns();
}

// The row of the segment's first document; INT32_MAX when it has none.
int32_t FirstRow(const CFullTextIndex& index) {
  // INT32_MAX leaves the minimum in RowCuts unchanged, so an empty segment cuts nothing off.
  return RunsOf(index).empty() ? INT32_MAX : RunsOf(index).front().firstRow;
}

// True when the segment holds a document of a row at or past rowCount.
bool HoldsRowsFrom(const CFullTextIndex& index, int32_t rowCount) {
  for (const CPositionTable::Run& run : RunsOf(index)) {
    // Added in 64 bits, as the end of a run near INT32_MAX would overflow an int32. A run from row
    // 0 with 4 documents ends at 4, past a rowCount of 2.
    if (int64_t{run.firstRow} + run.count > rowCount) return true;
  }
  return false;
}

}  // namespace

int CKeywordSegments::Open(const CKeywordSegmentPlace& place, int32_t rowCount) {
  m_segments.clear();
  m_place = place;
  m_nextRow = rowCount;
  m_startNewSegment = false;
  m_openStatus = StoreStatus();
  m_mode = (MapIndexType(place.indexType) & KDU_FTR_XML_DATA) ? AnalyserMode::kXml : AnalyserMode::kPlainText;
  for (int k = 1; k <= kMaxSegments; ++k) {
    const CString container = KeywordSegmentPaths(place.storePath, place.table, place.column, k).front();
    // The first gap ends the list: with containers 1, 2 and 4, only 1 and 2 are opened.
    if (!FileExists(container)) break;
    if (!OpenSegment(k)) {
      // The segments already opened are dropped too, since searching a partial list would leave
      // out rows without a sign.
      m_segments.clear();
      return 0;
    }
  }
  if (m_segments.empty()) {
    const CString first = KeywordSegmentPaths(place.storePath, place.table, place.column, 1).front();
    m_openStatus = StoreStatus::Damaged(u"full-text segment 1 missing").InFile(first);
    return 0;
  }
  for (const Segment& segment : m_segments) m_startNewSegment |= HoldsRowsFrom(*segment.index, rowCount);
  // An empty last segment starts with the next row anyway.
  m_startNewSegment &= !RunsOf(*m_segments.back().index).empty();
  return 1;
}

std::vector<int32_t> CKeywordSegments::RowCuts() const {
  std::vector<int32_t> cuts(m_segments.size(), INT32_MAX);
  // Walks from the back so that each cut carries the lowest first row seen so far. First rows 0, 4
  // and 2 give cuts 2, 2 and INT32_MAX: segment 1 keeps rows 0 and 1, and segment 2, which starts
  // at 4, answers nothing.
  for (size_t k = m_segments.size(); k-- > 1;) cuts[k - 1] = std::min(cuts[k], FirstRow(*m_segments[k].index));
  return cuts;
}

bool CKeywordSegments::OpenSegment(int k) {
  auto index = std::make_unique<CFullTextIndex>();
  const CString name = KeywordSegmentName(m_place.storePath, m_place.table, m_place.column, k);
  const CString folder = StoreFolderOf(m_place.storePath);
  if (!index->OpenFile(name, m_mode, folder)) {
    m_openStatus = index->status().InFile(JoinPath(folder, name));
    return false;
  }
  // Appended only once open, so the list never holds an index that failed to open.
  m_segments.push_back({std::move(index), false});
  return true;
}

bool CKeywordSegments::RollOver() {
  const int next = GetSegmentCount() + 1;
  if (next > kMaxSegments) return false;
  Segment& last = m_segments.back();
  if (last.dirty) {
    // Flushed while it is still last. If making the next segment then fails, this one stays last,
    // already clean, and a later row can try again.
    if (!last.index->Flush()) return false;
    last.dirty = false;
  }
  // Creation answers an item id, or -1 on failure, hence the test for above 0. OpenSegment appends
  // to the vector, which can move its elements, so last must not be used after it.
  return CreateKeywordIndexSegment(KeywordSegmentFlags(m_place.indexType), next, StoreFolderOf(m_place.storePath),
                                   StoreTitleOf(m_place.storePath), m_place.table, m_place.column) > 0 &&
         OpenSegment(next);
}

int CKeywordSegments::AddDocument(int32_t row, std::u16string_view text) {
  if (m_segments.empty()) return 0;
  // Only a new row may start a segment. If row 0, added again, opened segment 2, that segment's
  // first row would be 0 and every row of segment 1 would be cut off.
  if (row >= m_nextRow) {
    const bool full = m_segments.back().index->GetEndPosition() > m_rolloverPosition;
    // Returning here leaves m_startNewSegment and m_nextRow as they were, so the next attempt asks
    // for the rollover again.
    if ((full || m_startNewSegment) && !RollOver()) return 0;
    m_startNewSegment = false;
    m_nextRow = row + 1;
  }
  Segment& last = m_segments.back();
  // A flush the segment ran by itself commits into new items; the header then names them.
  const int32_t committedTable = last.index->GetHeader().positionTableItem;
  if (last.index->AddDocument(row, text) != row) return 0;
  // An unchanged item means the document still waits for Flush. A changed one means the segment
  // has just committed by itself, which also clears a mark left by earlier documents.
  last.dirty = last.index->GetHeader().positionTableItem == committedTable;
  return 1;
}

bool CKeywordSegments::SearchSucceeded(size_t k) {
  Segment& segment = m_segments[k];
  const StoreStatus failure = segment.index->SearchStatus();
  if (failure.ok()) return true;
  // k counts from 0, but segment names count from 1.
  const CString name = KeywordSegmentName(m_place.storePath, m_place.table, m_place.column, static_cast<int>(k) + 1);
  m_searchStatus = failure.At(FormatText(u"full-text index '%s'", name));
  if (!segment.failureLogged) CErrorLog::GetInstance()->Fatal(u"全文索引不能搜索--%s", m_searchStatus.Text());
  // The mark lasts until Open rebuilds the list, while m_searchStatus is set anew by each failing
  // search.
  segment.failureLogged = true;
  return false;
}

template <class Found, class Search>
Found CKeywordSegments::SearchSegments(const Search& search) {
  // Cleared first, so a failure of the previous search does not outlive a good one.
  m_searchStatus = StoreStatus();
  Found found;
  const std::vector<int32_t> cuts = RowCuts();
  for (size_t k = 0; k < m_segments.size(); ++k) {
    search(*m_segments[k].index, cuts[k], &found);
    // Rows found before the list broke off are real, but the rest are missing: no answer.
    if (!SearchSucceeded(k)) return Found();
  }
  return found;
}

CIntArray CKeywordSegments::SearchRows(std::u16string_view query) {
  return SearchSegments<CIntArray>([&](CFullTextIndex& index, int32_t cut, CIntArray* rows) {
    for (const int32_t row : index.SearchRows(query, QueryMode(query))) {
      // With a cut of 2, a segment that finds rows 0, 2 and 3 contributes only row 0; a later
      // segment answers for the others.
      if (row < cut) rows->Add(row);
    }
  });
}

std::vector<CRowCount> CKeywordSegments::SearchRowPairs(std::u16string_view query) {
  return SearchSegments<std::vector<CRowCount>>([&](CFullTextIndex& index, int32_t cut, std::vector<CRowCount>* pairs) {
    for (const CRowCount& found : index.SearchRowPairs(query, QueryMode(query))) {
      if (found.row < cut) pairs->push_back(found);
    }
  });
}

int CKeywordSegments::Flush() {
  int result = 1;
  for (Segment& segment : m_segments) {
    if (!segment.dirty) continue;
    if (segment.index->Flush()) {
      segment.dirty = false;
    } else {
      // The loop goes on, so the other segments are still committed. The failed one stays dirty,
      // and IsDirty keeps reporting it.
      result = 0;
    }
  }
  return result;
}

bool CKeywordSegments::IsDirty() const {
  for (const Segment& segment : m_segments) {
    if (segment.dirty) return true;
  }
  return false;
}
