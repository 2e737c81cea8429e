// CTermNodeCache: the position sources a term source has handed out, by term id, so that
// the query nodes of one term share one source.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/fulltext/position_source.h"

// Used by one thread at a time; the full-text index takes its lock around it.
class CTermNodeCache {
 public:
  static constexpr int32_t kBucketCount = 9973;

  CTermNodeCache();

  // The cached source of the term with its use count raised, or null when there is none.
  CPositionSource* Find(int32_t termId);
  // Takes the source into the cache (it must not be cached yet) and returns it; its use count
  // is left as it is.
  CPositionSource* Insert(std::unique_ptr<CPositionSource> source);
  // Deletes every source whose use count has fallen to 0.
  void SweepUnused();
  // Deletes every source.
  void Clear();
  // The number of cached sources.
  size_t Size() const;

 private:
  static int32_t BucketOf(int32_t termId);

  // For each bucket the index of its list in m_lists; 0, an empty list, marks an unused bucket.
  std::vector<int32_t> m_bucketList;
  std::vector<std::vector<std::unique_ptr<CPositionSource>>> m_lists;
};
