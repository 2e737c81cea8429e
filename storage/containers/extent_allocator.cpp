/*
 * Keeps each run of free blocks twice: as a node of a list, which fixes the search order, and as a
 * map entry keyed by its first block, for lookup by block number. The map holds list iterators,
 * which stay good while other nodes come and go, so both must change together. Allocating and
 * freeing update the runs and the bitmap in step.
 */
#include "storage/containers/extent_allocator.h"

#include <cassert>

CExtentAllocator::CExtentAllocator(CBitSet* blockBitmap) : m_bitmap(blockBitmap) {
  const int count = m_bitmap->GetBitCount();
  int pos = 0;
  for (;;) {
    const int length = m_bitmap->NextClearRun(&pos);
    if (length <= 0 || pos >= count) break;
    PushFront({pos, length});
    pos += length;
  }
}

void CExtentAllocator::PushFront(CExtentRun run) {
  m_runs.push_front(run);
  m_byFirst[run.first] = m_runs.begin();
}

void CExtentAllocator::Erase(RunList::iterator run) {
  // The map entry goes first, since its key is read from the node that the next line destroys.
  m_byFirst.erase(run->first);
  m_runs.erase(run);
}

CExtentAllocator::RunList::iterator CExtentAllocator::Containing(int block) {
  // The candidate is the last run starting at or before block: with {4, 4}, 7 is inside and 8 is
  // not.
  auto it = m_byFirst.upper_bound(block);
  if (it == m_byFirst.begin()) return m_runs.end();
  --it;
  const CExtentRun& run = *it->second;
  return block < run.first + run.count ? it->second : m_runs.end();
}

const CExtentRun* CExtentAllocator::FindRun(int block) const {
  auto it = const_cast<CExtentAllocator*>(this)->Containing(block);
  return it == m_runs.end() ? nullptr : &*it;
}

int CExtentAllocator::Allocate(int blocks) {
  if (blocks <= 0) return -1;
  auto best = m_runs.end();
  for (auto it = m_runs.begin(); it != m_runs.end(); ++it) {
    if (it->count < blocks || (best != m_runs.end() && it->count >= best->count)) continue;
    best = it;
    if (best->count == blocks) break;  // no surplus: nothing fits better
  }
  if (best == m_runs.end()) return -1;
  const int first = best->first;
  assert(first >= 0 && best->count >= blocks);
  m_bitmap->SetRange(first, blocks);
  if (best->count == blocks) {
    Erase(best);
    return first;
  }
  // The run keeps its place in the list, now starting after the blocks taken.
  m_byFirst.erase(first);
  best->first += blocks;
  best->count -= blocks;
  m_byFirst[best->first] = best;
  return first;
}

int CExtentAllocator::Free(int first, int blocks) {
  if (first > 0) {
    auto before = Containing(first - 1);
    if (before != m_runs.end()) {
      blocks += first - before->first;
      first = before->first;
      // A run that reached past first - 1 overlapped the freed blocks; it is merged whole.
      Erase(before);
    }
  }
  const int end = first + blocks;
  if (end < m_bitmap->GetBitCount()) {
    auto after = Containing(end);
    if (after != m_runs.end()) {
      // Freeing 5 and 6 between {4, 1} and {7, 1}: the step above gave 3 blocks from 4, so end is
      // 7 and the run becomes 7 + 1 - 4 = 4 long.
      blocks = after->first + after->count - first;
      Erase(after);
    }
  }
  PushFront({first, blocks});
  m_bitmap->ClearRange(first, blocks);
  return 1;
}
