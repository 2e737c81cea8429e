// CKeywordIndex: the index of a full-text column. Every row's value goes into the column's
// full-text segments (keyword_segments.h) as "<keyword>" + text + "</keyword>"; searches run
// the query over the segments and keep only the table's live rows, so a deleted row is gone at
// once although its document stays. One thread at a time (the table's caller).
#pragma once

#include <string>
#include <vector>

#include "storage/tables/column_index.h"
#include "storage/tables/keyword_segments.h"

class CKeywordIndex final : public CColumnIndex {
 public:
  // An index over column (borrowed; it must belong to an open table), closed until Open.
  explicit CKeywordIndex(CVarColumn* column) : CColumnIndex(column) {}

  // Opens the column's segments beside the database store, in the analyser mode of its index
  // type. 1 on success; 0 when the column has no table, segment 1 does not exist or an
  // existing segment does not open, with nothing kept open (OpenStatus says why).
  int Open();
  // Why the last Open answered 0 (CKeywordSegments::OpenStatus).
  const StoreStatus& OpenStatus() const { return m_segments.OpenStatus(); }

  // Commits the rows added since the last flush. 1, also with nothing to write; 0 when a
  // segment's write failed (that segment takes no more rows until the table is opened again).
  int Flush() override { return m_segments.Flush(); }
  int WantsEveryInsert() override { return 1; }
  // Documents are never rewritten: 1.
  int Rebuild() override { return 1; }
  // Indexes the row's text (a VT_BSTR value; any other value, unset ones included, is indexed
  // as empty text), moving on to a new segment when the last one is full. 1; 0 with nothing
  // indexed when the new segment cannot be made or the segment refuses the document.
  int AddRow(int row, const CVariant& value) override;
  // The live rows whose documents match the query text key (a VT_BSTR; anything else finds
  // nothing), segment by segment. Rows added since the last flush are not found yet. Empty
  // when the search failed (SearchStatus; CKeywordSegments::SearchRows).
  CIntArray Search(const CVariant& key) override;
  // The same as hit pairs whose value is the row's match count.
  std::vector<CHitPair> GetHits(const CVariant& query) override;
  // Full-text results keep no order of their own: 0.
  int GetSortedRows(CIntArray* /*rows*/) override { return 0; }

  // The segments; for checks and tests (which set a small rollover position through it).
  CKeywordSegments& GetSegments() { return m_segments; }

 private:
  CKeywordSegments m_segments;
  std::u16string m_document;  // the row being added, kept so that its room serves the next rows
};
