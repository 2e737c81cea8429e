/*
 * Keeps a classification tree loaded from an XML file and answers questions about it by path, id
 * and subtree. Load builds the tree, the table of id slots and the list of nodes by slot aside,
 * then installs them together once the checks pass. AddPath extends all three and marks the scheme
 * dirty, and Save writes the file only in that state. Path lookups walk the tree and remember
 * their last answer, so whatever changes the tree must drop that answer.
 */
#include "storage/tables/classify_scheme.h"

#include <algorithm>
#include <utility>

#include "common/error_log.h"
#include "common/file_util.h"
#include "common/xml_access.h"
#include "platform/fs_status.h"
#include "storage/tables/classify_path.h"

namespace {

// Builds the children of node from item's child elements that carry both attributes (others
// are ignored), recursively, listing every node made in *made. False at an id out of range.
bool AddChildItems(const CXmlNode& item, CClassifyNode* node, std::vector<CClassifyNode*>* made) {
  for (const CXmlNode& element : item.SelectNodes(u"item[@name and @ID ]")) {
    const int32_t id = GetXmlAttrInt(element, u"ID");
    // Id 0 is left to the root: Resolve takes only positive ids as found, and GetNode answers null
    // for 0.
    if (id < 1 || id > kMaxClassifyId) return false;
    CClassifyNode* child = node->AddChild(element.GetAttribute(u"name"), id);
    made->push_back(child);
    if (!AddChildItems(element, child, made)) return false;
  }
  return true;
}

// The slots of the nodes' ids and the node of each slot. False when two nodes share an id.
bool IndexNodes(const std::vector<CClassifyNode*>& nodes, CClassifySlots* slots, std::vector<CClassifyNode*>* bySlot) {
  std::vector<int32_t> ids;
  ids.reserve(nodes.size());
  for (const CClassifyNode* node : nodes) ids.push_back(node->GetId());
  // Sorting puts equal ids side by side: 2, 5, 2 becomes 2, 2, 5 and is refused. Load also relies
  // on this order when it takes the last slot's id as the highest.
  std::sort(ids.begin(), ids.end());
  if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) return false;
  slots->Assign(std::move(ids));
  bySlot->assign(slots->GetCount(), nullptr);
  for (CClassifyNode* node : nodes) (*bySlot)[static_cast<size_t>(slots->SlotOf(node->GetId()))] = node;
  return true;
}

// The id of the node below node that the segments name, searching children in order and
// backtracking past a child of the right name whose subtree does not hold the rest.
int32_t Resolve(const CClassifyNode& node, std::span<const CString> segments) {
  // A path that names the root alone arrives here with nothing left and answers the root's id.
  if (segments.empty()) return node.GetId();
  for (const auto& child : node.GetChildren()) {
    if (child->GetName() != segments.front()) continue;
    const int32_t id = Resolve(*child, segments.subspan(1));
    if (id > 0) return id;
  }
  return kNoClassifyNode;
}

// The slot is used as an index unchecked, so node must belong to the tree that slots was built
// from.
void MarkSubtree(const CClassifyNode& node, const CClassifySlots& slots, std::vector<uint8_t>* mask) {
  (*mask)[static_cast<size_t>(slots.SlotOf(node.GetId()))] = 1;
  for (const auto& child : node.GetChildren()) MarkSubtree(*child, slots, mask);
}

int32_t RefuseAddition(std::u16string_view path) {
  CErrorLog::GetInstance()->Fatal(u"分类路径不能添加--%s", path);
  return kNoClassifyNode;
}

}  // namespace

CClassifyScheme::CClassifyScheme() = default;
CClassifyScheme::~CClassifyScheme() = default;

bool CClassifyScheme::Load(const CString& path, const CString& name) {
  const CXmlDocumentPtr doc = LoadXmlFile(path);
  const CXmlNode rootItem = doc ? doc->SelectSingleNode(u"//classify/item") : CXmlNode();
  if (rootItem.IsNull()) {
    // A file that does not exist fails without a log entry; one that exists but yields no root
    // item is reported.
    if (FileExists(path)) CErrorLog::GetInstance()->Fatal(u"分类方案不正确--%s", path);
    return false;
  }
  const int32_t rootId = GetXmlAttrInt(rootItem, u"ID");
  auto root = std::make_unique<CClassifyNode>(rootItem.GetAttribute(u"name"), rootId, kNoClassifyNode);
  std::vector<CClassifyNode*> nodes{root.get()};
  CClassifySlots slots;
  std::vector<CClassifyNode*> bySlot;
  // The order matters: IndexNodes needs the list that AddChildItems fills. Only locals have
  // changed so far, so a refused file leaves the scheme as it was.
  if (rootId < 0 || rootId > kMaxClassifyId || !AddChildItems(rootItem, root.get(), &nodes) ||
      !IndexNodes(nodes, &slots, &bySlot)) {
    CErrorLog::GetInstance()->Fatal(u"分类方案不正确--%s", path);
    return false;
  }
  // Such a name is reported but does not stop the load, and its class can still be reached by id.
  for (const CClassifyNode* node : nodes) {
    if (HasClassifyPathSeparator(node->GetName()))
      CErrorLog::GetInstance()->Fatal(u"分类名称含有分隔符--%s", node->GetName());
  }
  m_name = name;
  m_path = path;
  m_unclassifiedId = GetXmlAttrInt(doc->SelectSingleNode(u"//*[@unclassify]"), u"unclassify");
  // The list holds at least the root, so the count is never zero here.
  m_highestId = slots.IdAt(slots.GetCount() - 1);
  m_root = std::move(root);
  m_slots = std::move(slots);
  m_nodesBySlot = std::move(bySlot);
  m_dirty = false;
  m_lastFound.reset();
  return true;
}

bool CClassifyScheme::Save() {
  if (!m_dirty) return true;
  orvi::FsStatus failure;
  if (!WriteUnicodeTextFile(m_path, ToXml().view(), 1, &failure)) {
    CErrorLog::GetInstance()->Fatal(u"分类方案不能保存--%s", failure.Text());
    // The dirty mark stays set, so the next Save tries again.
    return false;
  }
  m_dirty = false;
  return true;
}

int32_t CClassifyScheme::FindNodeByPath(std::u16string_view path) const {
  // The rows of one book come with the same class text, one after another.
  if (m_lastFound && m_lastFound->path == path) return m_lastFound->node;
  const std::vector<CString> segments = ClassifyPathSegments(path);
  int32_t node = kNoClassifyNode;
  // An empty text, or one of separators only, means the unclassified id, which need not belong to
  // a node.
  if (segments.empty()) {
    node = m_unclassifiedId;
  } else if (m_root) {
    std::span<const CString> below(segments);
    // The root's name is optional and is removed once at most: under a root R, both R/S/T and S/T
    // are resolved as S, then T.
    if (segments.front() == m_root->GetName()) below = below.subspan(1);
    node = Resolve(*m_root, below);
  }
  // Misses are remembered as well as hits.
  m_lastFound = FoundPath{std::u16string(path), node};
  return node;
}

int32_t CClassifyScheme::AddPath(std::u16string_view path) {
  if (!m_root) return RefuseAddition(path);
  const std::vector<CString> segments = ClassifyPathSegments(path);
  const size_t first = !segments.empty() && segments.front() == m_root->GetName() ? 1 : 0;
  // Nothing is left to add when the path has no segments or names the root alone.
  if (first == segments.size()) return RefuseAddition(path);
  // The existing classes the path runs through; from `level` on every segment is a new node.
  CClassifyNode* node = m_root.get();
  // The walk stops before the last segment, which becomes a new node without being looked up, so
  // the caller must already know that the path does not exist. For A/C with A present, level ends
  // at 1 and one node is made.
  size_t level = first;
  for (; level + 1 < segments.size(); ++level) {
    CClassifyNode* child = node->FindChild(segments[level]);
    if (!child) break;
    node = child;
  }
  const int64_t made = static_cast<int64_t>(segments.size() - level);
  const bool nameTooLong = std::any_of(segments.begin() + static_cast<ptrdiff_t>(level), segments.end(),
                                       [](const CString& name) { return name.GetLength() > kMaxClassifyNameLength; });
  // All limits are tested before the first node is made, so a refusal changes neither the tree nor
  // the budget. With a budget of 1, S/U/V under an existing S needs two nodes and is refused
  // whole. The 64-bit count keeps the sum from overflowing.
  if (made > m_addBudget || m_highestId + made > kMaxClassifyId ||
      segments.size() - first > static_cast<size_t>(kMaxClassifyDepth) || nameTooLong) {
    return RefuseAddition(path);
  }
  for (; level < segments.size(); ++level) {
    // New ids count up from the highest, so appending keeps the slots ascending and in step with
    // the node list. With a highest id of 5, two new segments get 6 and 7.
    node = node->AddChild(segments[level], ++m_highestId);
    m_slots.Append(m_highestId);
    m_nodesBySlot.push_back(node);
  }
  m_addBudget -= static_cast<int>(made);
  m_dirty = true;
  // A remembered miss for this path would otherwise hide the classes just made.
  m_lastFound.reset();
  CErrorLog::GetInstance()->Fatal(u"分类路径已添加--%s", path);
  return node->GetId();
}

const CClassifyNode* CClassifyScheme::GetNode(int32_t id) const {
  const int32_t slot = id <= 0 ? kNoClassifySlot : m_slots.SlotOf(id);
  return slot == kNoClassifySlot ? nullptr : m_nodesBySlot[static_cast<size_t>(slot)];
}

CString CClassifyScheme::GetNodeName(int32_t id) const {
  const CClassifyNode* node = GetNode(id);
  return node ? node->GetName() : CString();
}

CString CClassifyScheme::GetNodePath(int32_t id) const {
  const CClassifyNode* node = GetNode(id);
  if (!node) return CString(kClassifyRootPathName);
  CString path = node->GetName();
  // With R(1), A(2) and B(3) nested, the text starts as B; A is put before it because its parent
  // id is 1, and R, whose parent id is -1, ends the climb, giving A\B.
  for (const CClassifyNode* above = GetNode(node->GetParentId()); above && above->GetParentId() > 0;
       above = GetNode(above->GetParentId())) {
    path = above->GetName() + u'\\' + path;
  }
  return path;
}

std::vector<uint8_t> CClassifyScheme::SubtreeMask(int32_t id) const { return MarkNodes(std::span(&id, 1)); }

std::vector<uint8_t> CClassifyScheme::MarkNodes(std::span<const int32_t> ids) const {
  // The mask is indexed by slot, not by id, so ids 1, 8000000 and 9000000 take three bytes.
  std::vector<uint8_t> mask(m_slots.GetCount(), 0);
  static constexpr int32_t kEverything = 0;
  for (const int32_t id : ids.empty() ? std::span(&kEverything, 1) : ids) {
    // Id 0 asks for everything whatever the root's id is, and so does an empty list. A root whose
    // own id is 0 stays unmarked.
    if (id == 0 || id == GetRootId()) {
      for (size_t slot = 0; slot < mask.size(); ++slot) {
        if (m_slots.IdAt(slot) >= 1) mask[slot] = 1;
      }
    } else if (const CClassifyNode* node = GetNode(id)) {
      // Marks add up over the ids, so overlapping subtrees do no harm, and an id without a node
      // adds nothing.
      MarkSubtree(*node, m_slots, &mask);
    }
  }
  return mask;
}
