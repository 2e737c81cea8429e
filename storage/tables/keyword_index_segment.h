// The segments of a full-text column: segment k (from 1) is a CFullTextIndex named
// "<store title>_<table>_<column>_<k as %03d>.idx" in its own container file, that name with
// ".data" in place of ".idx", in the database's folder; the file and folder back ends keep their
// postings at the segment's path. Any thread, for segments no index has open.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cstring.h"

// The full-text index flags of a segment for a column's index type: 0x1000 for the field 2
// ("KDU_FST_FILE"), 0x4000 for 3 ("KDU_FST_FOLDER"), 0x2000 for any other, plus 0x1000000 with
// "KDU_FTR_USE_PUNCTURE".
uint32_t KeywordSegmentFlags(int32_t indexType);
// The segment's index name, and the paths it occupies beside the store at storePath: its
// container file, its path (the postings file of the file back end) and that path without its
// extension (the postings folder of the folder back end).
CString KeywordSegmentName(const CString& storePath, const CString& table, const CString& column, int k);
std::vector<CString> KeywordSegmentPaths(const CString& storePath, const CString& table, const CString& column, int k);

// Makes segment k with CFullTextIndex::Create. The id of the segment's header item in its
// container; -1 on failure.
int CreateKeywordIndexSegment(uint32_t flags, int k, const CString& folder, const CString& storeTitle,
                              const CString& table, const CString& column);

// Removes what the creation of segment k left at its paths (files, and the files of a
// postings folder). For the undoing of a table creation that checked those paths were free.
void RemoveKeywordIndexSegmentFiles(const CString& storePath, const CString& table, const CString& column, int k);
