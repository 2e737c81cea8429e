/*
 * Grows and searches one level of a class tree; the children live behind unique_ptr, so the raw
 * pointers handed out stay valid when more are appended.
 */
#include "storage/tables/classify_node.h"

#include <utility>

CClassifyNode::CClassifyNode(CString name, int32_t id, int32_t parentId)
    : m_name(std::move(name)), m_id(id), m_parentId(parentId) {}

CClassifyNode* CClassifyNode::FindChild(std::u16string_view name) const {
  for (const auto& child : m_children) {
    if (child->m_name.view() == name) return child.get();
  }
  return nullptr;
}

CClassifyNode* CClassifyNode::AddChild(CString name, int32_t id) {
  m_children.push_back(std::make_unique<CClassifyNode>(std::move(name), id, m_id));
  return m_children.back().get();
}
