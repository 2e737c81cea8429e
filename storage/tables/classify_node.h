// One class of a classification scheme: its name, id, parent's id and children.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/cstring.h"

// The id of no node: what lookups answer when nothing matches.
inline constexpr int32_t kNoClassifyNode = -1;

// A node owns its children, kept in file order. The scheme that holds the tree builds and
// changes it; callers read it through const pointers. One thread at a time, as the scheme.
class CClassifyNode {
 public:
  // A node without children; parentId is kNoClassifyNode for the root.
  CClassifyNode(CString name, int32_t id, int32_t parentId);
  CClassifyNode(const CClassifyNode&) = delete;
  CClassifyNode& operator=(const CClassifyNode&) = delete;

  const CString& GetName() const { return m_name; }
  int32_t GetId() const { return m_id; }
  int32_t GetParentId() const { return m_parentId; }
  const std::vector<std::unique_ptr<CClassifyNode>>& GetChildren() const { return m_children; }

  // The first child whose name equals name exactly (letter case matters); null when none.
  CClassifyNode* FindChild(std::u16string_view name) const;
  // Appends a new child of that name and id (its parent id is this node's id) and returns
  // it; the node owns it.
  CClassifyNode* AddChild(CString name, int32_t id);

 private:
  CString m_name;
  int32_t m_id;
  int32_t m_parentId;
  std::vector<std::unique_ptr<CClassifyNode>> m_children;
};
