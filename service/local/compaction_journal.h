// The journal of a compaction, "compaction.xml" in the store folder (docs/formats/compaction_xml.md):
// the step a compaction has reached, and while it gathers the package files, every move it makes,
// so that the next open of the store undoes or finishes a compaction that a kill cut short.
#pragma once

#include <vector>

#include "platform/cstring.h"

inline constexpr char16_t kCompactionJournalFile[] = u"compaction.xml";

enum class CompactionStep {
  kNone,    // no compaction runs
  kGather,  // the package files move into "construct"; the databases are as they were
  kClear,   // every package file is in "construct"; the databases are being emptied
  kImport,  // the databases were emptied; the files of "construct" come back one by one
};

// A move of the gathering, both paths relative to the store folder: from "package/<name>" or
// "storage/<database folder>/package/<name>", to "construct/<name>".
struct CompactionMove {
  CString from;
  CString to;
};

struct CompactionJournal {
  CompactionStep step = CompactionStep::kNone;
  std::vector<CompactionMove> moves;  // of kGather only
};

// Reads the journal of dataFolder (ending with a separator). True with *journal as the file says,
// step kNone when there is no file; false when it exists but does not parse, names no step, or names
// a move of another form than CompactionMove's (such a journal is never acted on). Any thread.
bool ReadCompactionJournal(const CString& dataFolder, CompactionJournal* journal);

// Replaces the journal, durably (synced, its folder too). True when the new one is in place.
bool WriteCompactionJournal(const CString& dataFolder, const CompactionJournal& journal);

// Deletes the journal and syncs its folder. True when there is none any more.
bool RemoveCompactionJournal(const CString& dataFolder);
