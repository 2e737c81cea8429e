// CClassifySlots: where each node id of a classification scheme has its entry in the scheme's
// per-node lists (node masks, counts). While the ids are dense, as scheme files make them, an
// id's slot is the id itself and a lookup costs one compare; when they are sparse (a few nodes
// with large ids), the slots are the ranks of the ids present, so that every list is as long as
// the nodes are many rather than as the largest id is. Not locked: the scheme's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The slot of an id that has none.
inline constexpr int32_t kNoClassifySlot = -1;

class CClassifySlots {
 public:
  // The slots of ids (ascending, none repeated, none negative), replacing any before: dense
  // while the highest id + 1 is at most twice their number plus kDenseSlack.
  void Assign(std::vector<int32_t> ids);
  // Gives a slot to a new id above every id there is.
  void Append(int32_t id);
  // The entries of a per-node list: the highest id + 1 while dense, else the number of ids.
  size_t GetCount() const { return m_count; }
  // The id's slot: while dense, the id itself for every id from 0 to the highest, node or not;
  // else the rank of an id assigned. kNoClassifySlot for any other id.
  int32_t SlotOf(int32_t id) const {
    if (m_dense) return static_cast<uint32_t>(id) < m_count ? id : kNoClassifySlot;
    return SparseSlotOf(id);
  }
  // body(slotOf), where slotOf(id) answers SlotOf(id) with the choice between dense and sparse
  // made once: for loops over every row of a table.
  template <class Body>
  decltype(auto) WithSlotOf(Body&& body) const {
    if (m_dense) {
      const size_t count = m_count;
      return body([count](int32_t id) { return static_cast<uint32_t>(id) < count ? id : kNoClassifySlot; });
    }
    return body([this](int32_t id) { return SparseSlotOf(id); });
  }
  // The id whose entry a slot below GetCount() holds.
  int32_t IdAt(size_t slot) const { return m_dense ? static_cast<int32_t>(slot) : m_ids[slot]; }

  // Entries a dense list may have beyond twice the ids.
  static constexpr size_t kDenseSlack = 1024;

 private:
  int32_t SparseSlotOf(int32_t id) const;

  bool m_dense = true;
  size_t m_count = 0;
  std::vector<int32_t> m_ids;  // the id of each slot when sparse; empty while dense
};
