#include "storage/tables/keyword_segments.h"

#include "common/file_util.h"
#include "storage/fulltext/query_parser.h"
#include "storage/tables/column_desc.h"
#include "storage/tables/keyword_index_segment.h"
#include "storage/tables/table_names.h"

namespace {

PunctuationMode QueryMode(std::u16string_view query) {
  return IsNoPunctuationQuery(query) ? PunctuationMode::kDrop : PunctuationMode::kKeep;
}

}  // namespace

int CKeywordSegments::Open(const CKeywordSegmentPlace& place) {
  m_segments.clear();
  m_place = place;
  m_mode = (MapIndexType(place.indexType) & KDU_FTR_XML_DATA) ? AnalyserMode::kXml : AnalyserMode::kPlainText;
  for (int k = 1; k <= kMaxSegments; ++k) {
    const CString container = KeywordSegmentPaths(place.storePath, place.table, place.column, k).front();
    if (!FileExists(container)) break;
    if (!OpenSegment(k)) {
      m_segments.clear();
      return 0;
    }
  }
  return m_segments.empty() ? 0 : 1;
}

bool CKeywordSegments::OpenSegment(int k) {
  auto index = std::make_unique<CFullTextIndex>();
  const CString name = KeywordSegmentName(m_place.storePath, m_place.table, m_place.column, k);
  if (!index->OpenFile(name, m_mode, StoreFolderOf(m_place.storePath))) return false;
  m_segments.push_back({std::move(index), false});
  return true;
}

bool CKeywordSegments::RollOver() {
  const int next = GetSegmentCount() + 1;
  if (next > kMaxSegments) return false;
  Segment& last = m_segments.back();
  if (last.dirty) {
    if (!last.index->Flush()) return false;
    last.dirty = false;
  }
  return CreateKeywordIndexSegment(KeywordSegmentFlags(m_place.indexType), next, StoreFolderOf(m_place.storePath),
                                   StoreTitleOf(m_place.storePath), m_place.table, m_place.column) > 0 &&
         OpenSegment(next);
}

int CKeywordSegments::AddDocument(int32_t row, std::u16string_view text) {
  if (m_segments.empty()) return 0;
  if (m_segments.back().index->GetEndPosition() > m_rolloverPosition && !RollOver()) return 0;
  Segment& last = m_segments.back();
  // A flush the segment ran by itself commits into new items; the header then names them.
  const int32_t committedTable = last.index->GetHeader().positionTableItem;
  if (last.index->AddDocument(row, text) != row) return 0;
  last.dirty = last.index->GetHeader().positionTableItem == committedTable;
  return 1;
}

CIntArray CKeywordSegments::SearchRows(std::u16string_view query) {
  CIntArray rows;
  for (Segment& segment : m_segments) {
    rows.Append(segment.index->SearchRows(query, QueryMode(query)));
  }
  return rows;
}

std::vector<CRowCount> CKeywordSegments::SearchRowPairs(std::u16string_view query) {
  std::vector<CRowCount> pairs;
  for (Segment& segment : m_segments) {
    const std::vector<CRowCount> found = segment.index->SearchRowPairs(query, QueryMode(query));
    pairs.insert(pairs.end(), found.begin(), found.end());
  }
  return pairs;
}

int CKeywordSegments::Flush() {
  int result = 1;
  for (Segment& segment : m_segments) {
    if (!segment.dirty) continue;
    if (segment.index->Flush()) {
      segment.dirty = false;
    } else {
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
