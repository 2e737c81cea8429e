// CBlockList: a sequence of values kept in blocks of bounded size, so that an insert or an
// erase anywhere moves at most one block of values and the offsets of the blocks after it. The
// sorted indexes keep their ordered rows in it, so that filling one in random key order stays
// cheap at a million rows. Not locked: one thread at a time.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

template <typename T>
class CBlockList {
 public:
  int32_t GetCount() const { return m_count; }
  bool IsEmpty() const { return m_count == 0; }

  // The value at index, 0 <= index < GetCount() (asserted).
  const T& At(int32_t index) const {
    const size_t block = BlockOf(index);
    return m_blocks[block][static_cast<size_t>(index - m_firsts[block])];
  }

  // Puts value before the one at index (0 <= index <= GetCount(), asserted; GetCount() appends).
  void Insert(int32_t index, const T& value) {
    assert(index >= 0 && index <= m_count);
    if (m_blocks.empty() || (index == m_count && m_blocks.back().size() >= kMaxBlock)) {
      m_blocks.emplace_back().push_back(value);
      m_firsts.push_back(m_count);
      ++m_count;
      return;
    }
    const size_t block = index == m_count ? m_blocks.size() - 1 : BlockOf(index);
    std::vector<T>& values = m_blocks[block];
    values.insert(values.begin() + (index - m_firsts[block]), value);
    ShiftFirsts(block + 1, 1);
    ++m_count;
    if (values.size() > kMaxBlock) Split(block);
  }

  // Removes the value at index, 0 <= index < GetCount() (asserted).
  void Erase(int32_t index) {
    const size_t block = BlockOf(index);
    std::vector<T>& values = m_blocks[block];
    values.erase(values.begin() + (index - m_firsts[block]));
    ShiftFirsts(block + 1, -1);
    --m_count;
    if (values.empty()) {
      m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(block));
      m_firsts.erase(m_firsts.begin() + static_cast<std::ptrdiff_t>(block));
    }
  }

  // The sequence becomes the values, in their order.
  void Assign(const std::vector<T>& values) {
    AssignMade(values, [](const T& value) { return value; });
  }
  // The sequence becomes make(source) of each source, in their order.
  template <typename Source, typename Make>
  void AssignMade(const std::vector<Source>& sources, Make make) {
    Clear();
    m_blocks.reserve((sources.size() + kMaxBlock - 1) / kMaxBlock);
    for (size_t at = 0; at < sources.size(); at += kMaxBlock) {
      const size_t end = std::min(sources.size(), at + kMaxBlock);
      std::vector<T>& block = m_blocks.emplace_back();
      block.reserve(end - at);
      for (size_t i = at; i < end; ++i) block.push_back(make(sources[i]));
      m_firsts.push_back(static_cast<int32_t>(at));
    }
    m_count = static_cast<int32_t>(sources.size());
  }

  void Clear() {
    m_blocks.clear();
    m_firsts.clear();
    m_count = 0;
  }

  // Calls visit(value) for every value in order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    ForEachFrom(0, visit);
  }
  // Calls visit(value) for the values from index first (0 <= first) on, in order.
  template <typename Visit>
  void ForEachFrom(int32_t first, Visit visit) const {
    if (first >= m_count) return;
    const size_t start = BlockOf(first);
    size_t skip = static_cast<size_t>(first - m_firsts[start]);
    for (size_t block = start; block < m_blocks.size(); ++block, skip = 0) {
      const std::vector<T>& values = m_blocks[block];
      for (size_t at = skip; at < values.size(); ++at) visit(values[at]);
    }
  }

  // The index of the first value for which match(value) holds; -1 when none does.
  template <typename Match>
  int32_t FindIf(Match match) const {
    for (size_t block = 0; block < m_blocks.size(); ++block) {
      const auto found = std::find_if(m_blocks[block].begin(), m_blocks[block].end(), match);
      if (found != m_blocks[block].end()) {
        return m_firsts[block] + static_cast<int32_t>(found - m_blocks[block].begin());
      }
    }
    return -1;
  }

  // The values in order.
  std::vector<T> ToVector() const {
    std::vector<T> out;
    out.reserve(static_cast<size_t>(m_count));
    ForEach([&out](const T& value) { out.push_back(value); });
    return out;
  }

  // The first index (0 .. GetCount()) whose value is not below, where below(value) holds for a
  // prefix of the sequence. Calls below about log2(GetCount()) + 1 times.
  template <typename Below>
  int32_t PartitionPoint(Below below) const {
    // The first block whose first value is not below; the point lies in the block before it.
    size_t lo = 0;
    size_t hi = m_blocks.size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (below(m_blocks[mid].front())) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (lo == 0) return 0;
    const std::vector<T>& values = m_blocks[lo - 1];
    // The block's first value is below: the search starts after it.
    const auto point = std::partition_point(values.begin() + 1, values.end(), below);
    return m_firsts[lo - 1] + static_cast<int32_t>(point - values.begin());
  }

 private:
  // Blocks of at most 8 KiB, so that an insert moves at most that much whatever the value's size.
  static constexpr size_t kMaxBlock = std::max<size_t>(8192 / sizeof(T), 64);

  size_t BlockOf(int32_t index) const {
    assert(index >= 0 && index < m_count);
    const auto after = std::upper_bound(m_firsts.begin(), m_firsts.end(), index);
    return static_cast<size_t>(after - m_firsts.begin()) - 1;
  }

  // Adds delta to the offset of every block from `from` on. Inserts in random order pass half
  // the blocks each, thousands in a large index: four offsets a step where SSE2 is there.
  void ShiftFirsts(size_t from, int32_t delta) {
    int32_t* at = m_firsts.data() + from;
    int32_t* const end = m_firsts.data() + m_firsts.size();
#if defined(__SSE2__)
    const __m128i step = _mm_set1_epi32(delta);
    for (; end - at >= 4; at += 4) {
      __m128i* four = reinterpret_cast<__m128i*>(at);
      _mm_storeu_si128(four, _mm_add_epi32(_mm_loadu_si128(four), step));
    }
#endif
    for (; at < end; ++at) *at += delta;
  }

  void Split(size_t block) {
    std::vector<T>& values = m_blocks[block];
    const size_t half = values.size() / 2;
    std::vector<T> upper(values.begin() + static_cast<std::ptrdiff_t>(half), values.end());
    values.resize(half);
    const int32_t upperFirst = m_firsts[block] + static_cast<int32_t>(half);
    m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(block) + 1, std::move(upper));
    m_firsts.insert(m_firsts.begin() + static_cast<std::ptrdiff_t>(block) + 1, upperFirst);
  }

  std::vector<std::vector<T>> m_blocks;  // none empty
  std::vector<int32_t> m_firsts;         // the index of each block's first value
  int32_t m_count = 0;
};
