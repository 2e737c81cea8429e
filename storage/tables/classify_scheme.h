// CClassifyScheme: a named tree of classes with numeric ids, kept in a scheme file
// ("c_pmwt.xml"). Rows of a classification column are filed
// under its node ids; searches filter by node masks, and the count documents give the
// tree with numbers of rows or hits per class.
//
// Ids: the root's id is 0 or above, every other node's id lies in 1..kMaxClassifyId, and no
// two nodes share one; ids need not be contiguous. Every per-node list (masks, counts) has
// GetSlotCount() entries and holds id's entry at SlotOf(id) (classify_slots.h): for the dense
// ids of scheme files the id itself, index 0 included; for a scheme of few nodes with large ids
// the id's rank, so that no list grows with the largest id.
//
// Threads: a scheme is not locked; one thread at a time uses it (the book store's lock), its
// const look-ups too, which keep their last answer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cstring.h"
#include "storage/tables/classify_node.h"
#include "storage/tables/classify_slots.h"
#include "storage/tables/hit_count.h"

// A scheme file whose ids pass this is refused (and so is an addition that would need one).
inline constexpr int32_t kMaxClassifyId = 10'000'000;
// Levels of classes an addition may reach below the root: the scheme file nests one element
// per level, and deeper files would not parse again.
inline constexpr int kMaxClassifyDepth = 200;
// Longest class name, in UTF-16 units, that an addition may make.
inline constexpr int kMaxClassifyNameLength = 255;
// Nodes that additions may make until SetAddBudget is called.
inline constexpr int kDefaultClassifyAddBudget = 10000;

// The path name of an id that has no node.
inline constexpr std::u16string_view kClassifyRootPathName = u"根目錄";

class CClassifyScheme {
 public:
  // An empty scheme: no tree, every id 0, not dirty.
  CClassifyScheme();
  ~CClassifyScheme();
  CClassifyScheme(const CClassifyScheme&) = delete;
  CClassifyScheme& operator=(const CClassifyScheme&) = delete;

  // Reads the scheme file at path (any encoding the XML parser detects) and takes name. True
  // on success: the tree, the unclassified id and the path replace what the scheme held, and
  // it is not dirty. False, with the scheme unchanged, when the file is missing, does not
  // parse, has no "//classify/item", or has an id that is out of range or repeated; a file
  // that exists but is refused is logged (CErrorLog::Fatal). Names holding a path separator
  // are logged too: no path reaches them.
  bool Load(const CString& path, const CString& name);
  // Writes ToXml() to the file it was loaded from, UTF-16LE with the byte-order mark, by
  // atomic replace, when the scheme is dirty. True when the file holds the scheme (also when
  // nothing needed writing); the scheme is then clean. False, logged with the file layer's
  // cause, when the write failed: the old file is kept whole and the scheme stays dirty.
  bool Save();
  // True when AddPath changed the tree since the last Load or successful Save.
  bool IsDirty() const { return m_dirty; }
  // The scheme file's text: "<classify unclassify='%d'>", the root item, "</classify>".
  // Every name is escaped for its quoted attribute.
  CString ToXml() const;

  const CString& GetName() const { return m_name; }
  const CString& GetFilePath() const { return m_path; }
  // The node that rows without a class are filed under, as the file names it (0 when it
  // does not); it need not have a node.
  int32_t GetUnclassifiedId() const { return m_unclassifiedId; }
  int32_t GetRootId() const { return m_root ? m_root->GetId() : 0; }
  int32_t GetHighestId() const { return m_highestId; }
  // The entries of every per-node list, and where an id's entry lies in them (kNoClassifySlot
  // for an id without one).
  size_t GetSlotCount() const { return m_slots.GetCount(); }
  int32_t SlotOf(int32_t id) const { return m_slots.SlotOf(id); }
  const CClassifySlots& GetSlots() const { return m_slots; }
  // The root, owned by the scheme; null before a successful Load.
  const CClassifyNode* GetRoot() const { return m_root.get(); }

  // The id of the class at path: the unclassified id for the empty path (or one of
  // separators only); kNoClassifyNode when no class matches. A path whose first segment is
  // not the root's name is taken from below the root. Names compare exactly.
  int32_t FindNodeByPath(std::u16string_view path) const;
  // Adds the classes of a path that FindNodeByPath did not find (a leading segment equal to
  // the root's name is skipped): each segment but the last is the first child of that name,
  // made when missing; the last is always made. New nodes take the ids highest + 1, ...
  // Returns the last new node's id; the scheme becomes dirty and the path is logged.
  // kNoClassifyNode, with nothing added (and logged), when the scheme has no tree, the path
  // has no segment below the root, or the addition would pass the add budget,
  // kMaxClassifyId, kMaxClassifyDepth or kMaxClassifyNameLength. A caller that gets
  // kNoClassifyNode files the row under the unclassified id.
  int32_t AddPath(std::u16string_view path);
  // Sets how many nodes AddPath may still make. The importer sets it for each book, so that
  // one book's class texts cannot grow the scheme file without end.
  void SetAddBudget(int nodes) { m_addBudget = nodes; }
  int GetAddBudget() const { return m_addBudget; }

  // The node of id, owned by the scheme (valid until the next Load or the scheme's end);
  // null for ids of 0 or below, above the highest, or without a node.
  const CClassifyNode* GetNode(int32_t id) const;
  // The node's name; empty when GetNode gives null.
  CString GetNodeName(int32_t id) const;
  // The node's name, preceded by the name and "\" of each ancestor whose own parent id is
  // above 0 (so the root never appears, nor the first level under a root of id 0);
  // kClassifyRootPathName when GetNode gives null.
  CString GetNodePath(int32_t id) const;

  // GetSlotCount() bytes, by slot: for an id in 1..highest other than the root's, 1 for the
  // node and every descendant (nothing when it has no node); for 0 or the root's id, 1 for the
  // entry of every id from 1 to the highest that has one; for any other id, all 0.
  std::vector<uint8_t> SubtreeMask(int32_t id) const;
  // The union of the SubtreeMask of each id; SubtreeMask(0) for an empty list.
  std::vector<uint8_t> MarkNodes(std::span<const int32_t> ids) const;

  // The count documents, UTF-16 text: the declaration, "<data>", the tree, extra (the
  // caller's XML, written as it is), "</data>", each line ending CR LF.
  // TreeXml: every node as in the scheme file.
  CString TreeXml(std::u16string_view extra) const;
  // Each node's number is counts[SlotOf(id)] (0 past the list) plus its children's numbers;
  // the root and every node with a number other than 0 are written with "number='%d'",
  // the others are left out with their subtrees.
  CString TreeXmlWithCounts(std::span<const int32_t> counts, std::u16string_view extra) const;
  // The same with counts and sums rolled up separately, written "number='count/sum'"; the
  // count decides what is left out.
  CString TreeXmlWithCountPairs(std::span<const CHitCount> pairs, std::u16string_view extra) const;

 private:
  CString m_name;
  CString m_path;
  int32_t m_unclassifiedId = 0;
  int32_t m_highestId = 0;
  std::unique_ptr<CClassifyNode> m_root;
  CClassifySlots m_slots;
  std::vector<CClassifyNode*> m_nodesBySlot;  // null where no node has the slot's id
  bool m_dirty = false;
  int m_addBudget = kDefaultClassifyAddBudget;
  // FindNodeByPath's last answer, until the tree changes.
  struct FoundPath {
    std::u16string path;
    int32_t node;
  };
  mutable std::optional<FoundPath> m_lastFound;
};
