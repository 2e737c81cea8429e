// CClassRowLists: the rows filed under each node id of a classification index, in ascending
// order, made from the index's node id per row in one counting pass. A class filter over a
// row mask then costs the rows its classes hold instead of a pass over every row. Not locked:
// one thread at a time (the index's).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class CClassRowLists {
 public:
  // The lists become those of node ids 0 .. nodeCount - 1 over rowNodes (entry r: row r's node
  // id); rows of any other id are in no list.
  void Build(const std::vector<int32_t>& rowNodes, size_t nodeCount);
  // The node ids with a list: nodeCount of the last Build, 0 before any.
  size_t GetNodeCount() const { return m_starts.empty() ? 0 : m_starts.size() - 1; }
  // The rows of node (below GetNodeCount()), ascending.
  std::span<const int32_t> RowsOf(size_t node) const {
    return {m_rows.data() + m_starts[node], static_cast<size_t>(m_starts[node + 1] - m_starts[node])};
  }

 private:
  std::vector<int32_t> m_starts;  // node n's rows lie at m_rows[m_starts[n] .. m_starts[n + 1])
  std::vector<int32_t> m_rows;
};
