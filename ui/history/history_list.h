// The reader's two histories: the searches it ran (list 0, "history_s.xml") and the places it
// read (list 1, "history_d.xml", the last ten). Each list is saved to its file in the user's
// folder after every change, by atomic replace, so a failed save leaves the old file whole.
// The file format is docs/formats/history_xml.md. User-interface thread only, without locks.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cstring.h"
#include "ui/history/history_targets.h"
#include "ui/history/history_type.h"

// The two lists of GetInstance.
constexpr int kSearchHistory = 0;
constexpr int kReadingHistory = 1;

// The history files in the user's folder (COrviReaderApp::GetUserFolder).
inline constexpr char16_t kSearchHistoryFile[] = u"history_s.xml";
inline constexpr char16_t kReadingHistoryFile[] = u"history_d.xml";

// The reading history keeps this many locations.
constexpr int kMaxReadingItems = 10;
// Bounds of both lists: a file larger than this is not read, and a list keeps at most this many
// items (the newest) and no more than its file may hold. A search item takes some 1 KB.
constexpr int64_t kMaxHistoryFileBytes = int64_t{4} << 20;
constexpr int kMaxHistoryItems = 1000;

// What Load found that the user is to be told, once.
enum class HistoryLoadNotice {
  kNone,
  kSetAside,  // the file did not load (or was over kMaxHistoryFileBytes): moved aside, list empty
  kNotMoved,  // the same, but it could not be moved: it is left as it is and never written over
  kCut,       // the file held more than the bounds: only the newest items are kept
};

struct CHistoryItem {
  int id = 0;
  HistoryType type = HISTORY_NONE;
  CString title;      // shown in the library tree
  CString classify;   // the title as given to Add, before any shortening
  CString condition;  // a search condition's XML form, or a location text; plain, not letter-hex

  // The item's element of the history file.
  CString ToXml() const;
};

class CHistoryList {
 public:
  // which is kSearchHistory or kReadingHistory; it decides what SelectItem does.
  explicit CHistoryList(int which);
  CHistoryList(const CHistoryList&) = delete;
  CHistoryList& operator=(const CHistoryList&) = delete;

  // The process's list 0 (searches) or 1 (reading), made empty on the first call; null for
  // any other value.
  static CHistoryList* GetInstance(int which);
  // Deletes both lists; the next GetInstance makes new empty ones.
  static void ReleaseInstances();
  // The id the next Add gives. One counter serves both lists: it starts at 1 and is raised by
  // every Add and by every loaded id at or above it.
  static int NextId() { return s_nextId; }
  // Puts the counter back to 1, as a new process has it (for tests, which share one process).
  static void RestartIds() { s_nextId = 1; }

  // Empties the list and reads path; later saves go to path. A missing file leaves the list
  // empty. A file that is there but is no history ("<items>" document), or is larger than
  // kMaxHistoryFileBytes, is kept: renamed aside (SetFileAside) so the next save does not write
  // over it, the list then empty; when it cannot be moved, Save never writes over it. A list
  // over the bounds keeps its newest items and is saved so. GetLoadNotice tells which happened. True.
  bool Load(const CString& path);
  // Writes the list to the path of Load. False without writing before any Load or over a file
  // that Load could not move aside; false, with the reason in the error log, when the file
  // could not be replaced (it then holds its old content). True otherwise.
  bool Save() const;
  // What the last Load found, and where it moved the file (kSetAside) or which file it means.
  HistoryLoadNotice GetLoadNotice() const { return m_notice; }
  const CString& GetAsidePath() const { return m_asidePath; }
  const CString& GetPath() const { return m_path; }
  // The file text: "<items>", each item's element, "</items>".
  CString ToXml() const;

  // Appends an item, unless one of the same type, condition and (shortened) title exists; a
  // location's title keeps only what follows its first "//" when that is not at the start, and
  // a location read at a page number above 0 is listed with it, as the status bar names it
  // ("学而篇 第2页"), while classify keeps the title as given. The reading history then drops
  // its oldest beyond kMaxReadingItems, either list its oldest beyond the bounds. Saves after
  // a change. 1; 0 when the item was added but the save failed.
  int Add(HistoryType type, const CString& condition, const CString& title, int pageNumber = 0);
  // Removes every item and saves; ids keep counting up. True when saved.
  bool Clear();
  // Runs item id again through frame: a search is shown again on tab 0, a location is opened
  // with its whole title, scroll request 5 and hit choice 2, then the view re-applied. Nothing
  // for an unknown id or a null frame. 1.
  int SelectItem(int id, CHistoryFrame* frame) const;

  // The index of the first item whose condition is exactly text; -1 when none.
  int FindByCondition(const CString& text) const;
  int GetCount() const { return static_cast<int>(m_items.size()); }
  // "" and -1 for an index out of range.
  CString GetItemTitle(int index) const;
  int GetItemId(int index) const;
  // Oldest first.
  const std::vector<CHistoryItem>& Items() const { return m_items; }

 private:
  bool InRange(int index) const { return index >= 0 && index < GetCount(); }
  static void RaiseNextId(int id);
  // Drops the oldest items until the list is within the bounds; true when it dropped any.
  bool TrimToBounds();
  // Moves the file of m_path aside (it holds what must not be written over).
  void SetAside();

  static inline int s_nextId = 1;

  int m_which;
  std::vector<CHistoryItem> m_items;
  CString m_path;
  HistoryLoadNotice m_notice = HistoryLoadNotice::kNone;
  CString m_asidePath;
};

// Loads both lists from the user's folder (ending in a separator), the reading history first.
// The lists whose Load has a notice for the user, in that order.
std::vector<const CHistoryList*> LoadHistories(const CString& userFolder);

// The interface-text key (etc/reader.xml) of a notice, and the file it names; null for kNone.
const char16_t* HistoryNoticeTextKey(HistoryLoadNotice notice);
const CString& HistoryNoticeFile(const CHistoryList& list);

// How the library tree shows a title: its first 50 characters and "..." when it is longer; a
// character above U+FFFF counts as one and is never split.
CString HistoryNodeText(const CString& title);
