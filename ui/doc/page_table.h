// The page table of one book: which page of which chapter starts at which text position. It
// comes from the server as a binary reply (docs/formats/page_table.md) and answers the paging
// and match-paging commands. Positions are those of the hit ranges of a search.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

// The magic of a page-table reply.
constexpr uint32_t kPageTableMagic = 0x11112223;
// The end of the last range of a chapter.
constexpr int kPageRangeEnd = 0x3FFFFFFF;

struct CPageTableEntry {
  CString pageId;
  CString chapter;
  CString text3;  // carried, not used
  int start = 0;

  bool operator==(const CPageTableEntry&) const = default;
};

class CPageTable {
 public:
  int GetCount() const { return static_cast<int>(m_entries.size()); }
  bool IsEmpty() const { return m_entries.empty(); }
  const CPageTableEntry& GetEntry(int index) const { return m_entries[static_cast<size_t>(index)]; }
  void Clear() { m_entries.clear(); }

  // Index of the first entry with that page id; -2 when none.
  int FindPageIndex(const CString& pageId) const;
  // The entry of the chapter whose page holds pos: the last entry of the chapter whose start is
  // at or before pos (the chapter's last entry covers everything after its start), or the
  // chapter's first entry when pos lies before every start of it; -2 when the chapter has none.
  int FindPageByChapterPos(const CString& chapter, int pos) const;
  // The positions entry index covers: from its start up to the next entry's start minus 1.
  // The last entry, and an entry whose successor does not start after it (the next chapter
  // counting from 0), reach up to kPageRangeEnd. False for an index out of range.
  bool GetPageRange(int index, int* start, int* end) const;
  // Page id of the chapter's first entry; "" when the chapter has none.
  CString FirstPageOfChapter(const CString& chapter) const;

  // Replaces the table by the reply of length bytes. The reply is checked whole first: the
  // magic, a count that fits the length, and every text offset even, inside the string area and
  // followed by a zero unit inside the reply. False, with the table unchanged, when it fails.
  bool ReadPageTable(const BYTE* buffer, size_t length);

  bool operator==(const CPageTable&) const = default;

 private:
  std::vector<CPageTableEntry> m_entries;
};
