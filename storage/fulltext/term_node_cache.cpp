/*
 * Hashes term ids in two levels: a fixed table of buckets holds list numbers, and the lists, made
 * on first insert, hold the sources. Emptying a list keeps its number, so a later insert in that
 * bucket reuses it.
 */
#include "storage/fulltext/term_node_cache.h"

#include <algorithm>
#include <cstdlib>

// List 0 is made here and never filled, so a lookup in an unused bucket walks nothing.
CTermNodeCache::CTermNodeCache() : m_bucketList(kBucketCount, 0), m_lists(1) {}

int32_t CTermNodeCache::BucketOf(int32_t termId) {
  // In 64 bits, so that INT32_MIN has an absolute value.
  return static_cast<int32_t>(std::llabs(static_cast<long long>(termId)) % kBucketCount);
}

CPositionSource* CTermNodeCache::Find(int32_t termId) {
  for (const auto& source : m_lists[m_bucketList[BucketOf(termId)]]) {
    if (source->TermId() == termId) {
      source->AddUse();
      return source.get();
    }
  }
  return nullptr;
}

CPositionSource* CTermNodeCache::Insert(std::unique_ptr<CPositionSource> source) {
  // The reference stays valid below because only m_lists grows, not m_bucketList.
  int32_t& list = m_bucketList[BucketOf(source->TermId())];
  if (list == 0) {
    list = static_cast<int32_t>(m_lists.size());
    m_lists.emplace_back();
  }
  m_lists[list].push_back(std::move(source));
  return m_lists[list].back().get();
}

void CTermNodeCache::SweepUnused() {
  for (auto& list : m_lists) {
    std::erase_if(list, [](const std::unique_ptr<CPositionSource>& s) { return s->UseCount() == 0; });
  }
}

void CTermNodeCache::Clear() {
  for (auto& list : m_lists) list.clear();
}

size_t CTermNodeCache::Size() const {
  size_t size = 0;
  for (const auto& list : m_lists) size += list.size();
  return size;
}
