// Fuzz support: reads every entry and skip table of an open postings store and walks every
// cursor to its end, aborting at any answer a sound store cannot give. Header only.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "storage/fulltext/posting_store.h"
#include "storage/fulltext/term_cursor.h"

namespace orvi::test {

// Walks the key's positions to the end; each call must move forward or stay exhausted at
// endPosition + 1.
inline void WalkPostings(CPostingStore* postings, int32_t key, bool skipping, int32_t endPosition) {
  const std::unique_ptr<CTermCursor> cursor = postings->NewCursor(key);
  CReadState state;
  int32_t at = -1;
  for (int32_t step = 1;; step = step * 3 % 1000 + 1) {
    const int32_t next = skipping ? cursor->NextWithSkip(&state, at + step) : cursor->Next(&state, at);
    if (next <= at) abort();
    if (next > endPosition) {
      if (next != endPosition + 1) abort();
      return;
    }
    at = next;
  }
}

// Every entry's bytes (of its size when they read), skip table and positions, both ways.
inline void ReadEveryPosting(CPostingStore* postings, int32_t endPosition) {
  for (int i = 0; i < postings->GetEntryCount(); ++i) {
    const CPostingEntry entry = postings->GetEntry(i);
    std::vector<uint8_t> data;
    if (postings->GetEntryData(i, &data) && data.size() != static_cast<size_t>(entry.size)) abort();
    postings->GetSkipTable(entry.key);
    WalkPostings(postings, entry.key, false, endPosition);
    WalkPostings(postings, entry.key, true, endPosition);
  }
}

}  // namespace orvi::test
