#include "storage/tables/class_row_lists.h"

void CClassRowLists::Build(const std::vector<int32_t>& rowNodes, size_t nodeCount) {
  m_starts.assign(nodeCount + 1, 0);
  for (const int32_t node : rowNodes) {
    if (static_cast<uint32_t>(node) < nodeCount) ++m_starts[static_cast<uint32_t>(node) + 1];
  }
  for (size_t node = 0; node < nodeCount; ++node) m_starts[node + 1] += m_starts[node];
  m_rows.resize(static_cast<size_t>(m_starts[nodeCount]));
  // Rows in ascending order, each placed at its node's next free slot.
  std::vector<int32_t> next(m_starts.begin(), m_starts.end() - 1);
  for (size_t row = 0; row < rowNodes.size(); ++row) {
    const auto node = static_cast<uint32_t>(rowNodes[row]);
    if (node < nodeCount) m_rows[static_cast<size_t>(next[node]++)] = static_cast<int32_t>(row);
  }
}
