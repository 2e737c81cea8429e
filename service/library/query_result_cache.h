// CQueryResultCache: the id lists of recent searches of the local book store, so that paging
// through a result and the class counts beside it do not run the search again.
//
// 128 slots, looked up linearly by hash, then by exact key. A new entry starts with 10 hits and
// gains one for every lookup that finds it; an add takes the first empty slot, else the one with
// the fewest hits (the lowest index among equals). When the add counter reaches its limit, every
// hit count is halved (rounding up) before the add, and the counter starts again from 0.
//
// Keys name the kind of list and the column they were searched in (MakeCacheKey), so a chapter
// list is never read as a hit list of the same expression.
//
// Threads: every operation holds the cache's own lock for its whole run, so any thread may call
// any member. Callers that also hold the store lock take it first; the cache calls nothing while
// it holds its lock.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/int_array.h"
#include "platform/cstring.h"
#include "platform/mutex.h"
#include "platform/thread_annotations.h"

// The kinds of cached lists.
enum class CachedListKind {
  kChapters,  // chapter ids of a full-text search
  kHits,      // (chapter id, match count) pairs of a full-text search, flattened
  kMetadata,  // book ids of a catalogue search
};

// "[CHAPTERS:index]" + text, "[HITS:index_np]" + text, "[METADATA:]" + text: a key that differs
// for every kind and column. column must hold no "]" (asserted). Pure; any thread.
CString MakeCacheKey(CachedListKind kind, const CString& column, const CString& text);

class CQueryResultCache {
 public:
  static constexpr int kSlotCount = 128;
  // The hit count of a newly added entry.
  static constexpr int32_t kInitialHits = 10;
  // The add counter's value at which the hit counts are halved.
  static constexpr uint32_t kDefaultCounterLimit = 0xFFFFFFFF;

  // The process's cache, made empty on the first call; it belongs to the process until
  // ReleaseInstance. Any thread; never null.
  static CQueryResultCache* GetInstance();
  // Destroys the process's cache when there is one; the next GetInstance makes a new, empty one.
  // True. Called when no other thread uses the cache (the local connection's shutdown).
  static bool ReleaseInstance();

  // An empty cache whose add counter halves the hit counts on reaching counterLimit and then
  // starts again from 0; tests pass a small limit. The process's cache uses the default.
  explicit CQueryResultCache(uint32_t counterLimit = kDefaultCounterLimit);
  CQueryResultCache(const CQueryResultCache&) = delete;
  CQueryResultCache& operator=(const CQueryResultCache&) = delete;

  // Empties the cache, as Clear: called whenever the store's contents change. 1.
  int Reset();
  // The scratch list becomes a copy of list.
  void SetList(const CIntArray& list);
  // list becomes a copy of the scratch list.
  void GetList(CIntArray& list);
  // When an entry has exactly the key (case-sensitive), adds one to its hit count (which stops at
  // INT32_MAX), copies its ids into ids and returns 1; else returns 0 and leaves ids untouched.
  int Lookup(const CString& key, CIntArray& ids);
  // The milliseconds stored with the key, 0 when it is not cached. Changes nothing.
  int32_t GetElapsed(const CString& key);
  // Stores a copy of ids under the key with the milliseconds the search took, in the slot the
  // class comment names. The caller looks the key up first: adding a cached key again fills a
  // second slot, and lookups find the lower one.
  void Add(const CString& key, const CIntArray& ids, int32_t elapsedMs);
  // The key of slot index, "" for an empty slot or an index outside 0..127.
  CString KeyAt(int index);
  // Every slot becomes empty and the scratch list is emptied; the add counter keeps its value. 1.
  int Clear();

  // The hit count of slot index, 0 for an empty slot or an index outside 0..127.
  int32_t HitsAt(int index);

 private:
  struct Slot {
    uint32_t hash = 0;
    int32_t hits = 0;  // 0 only while empty
    int32_t elapsedMs = 0;
    CString key;
    std::vector<int32_t> ids;
  };

  // The first slot holding the key, or null.
  Slot* Find(const CString& key) REQUIRES(m_mutex);
  // The slot an add overwrites.
  Slot& ChooseVictim() REQUIRES(m_mutex);

  const uint32_t m_counterLimit;
  CMutex m_mutex;
  CIntArray m_list GUARDED_BY(m_mutex);
  std::array<Slot, kSlotCount> m_slots GUARDED_BY(m_mutex);
  uint32_t m_addCount GUARDED_BY(m_mutex) = 0;
  bool m_empty GUARDED_BY(m_mutex) = true;  // no slot and no list holds anything
};
