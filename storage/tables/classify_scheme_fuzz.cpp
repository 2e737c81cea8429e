// Scheme-file bytes -> CClassifyScheme::Load through the in-memory file system; a loaded
// scheme must index every node by its id, give masks and count documents of its size (which
// grows with its nodes, not with its largest id), and come back the same after an addition is
// saved and the file loaded again.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/xml_access.h"
#include "platform/file_system.h"
#include "storage/tables/classify_scheme.h"
#include "tests/support/fault_file_system.h"

namespace {

// Checks node and its subtree against the scheme's id table; the nodes it holds.
size_t CheckSubtree(const CClassifyScheme& scheme, const CClassifyNode& node) {
  if (node.GetParentId() != kNoClassifyNode && scheme.GetNode(node.GetId()) != &node) abort();
  if (node.GetId() > scheme.GetHighestId() || scheme.SlotOf(node.GetId()) == kNoClassifySlot) abort();
  scheme.GetNodePath(node.GetId());
  size_t nodes = 1;
  for (const auto& child : node.GetChildren()) {
    if (child->GetParentId() != node.GetId()) abort();
    nodes += CheckSubtree(scheme, *child);
  }
  return nodes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvi::test::FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  fs.PutFile("/c_pmwt.xml", std::string_view(reinterpret_cast<const char*>(data), size));
  CClassifyScheme scheme;
  if (!scheme.Load(u"/c_pmwt.xml", u"PMWT")) {
    if (scheme.GetRoot() || fs.CallCount(orvi::test::FsCall::kWrite) != 0) abort();
    return 0;
  }
  const size_t nodes = CheckSubtree(scheme, *scheme.GetRoot());
  std::vector<int32_t> ids;
  for (const auto& child : scheme.GetRoot()->GetChildren()) ids.push_back(child->GetId());
  const size_t entries = scheme.GetSlotCount();
  if (entries > 2 * nodes + CClassifySlots::kDenseSlack || scheme.MarkNodes(ids).size() != entries) abort();
  const std::vector<int32_t> counts(entries, 1);
  if (!LoadXmlString(scheme.TreeXmlWithCounts(counts, u"").view())) abort();

  if (scheme.GetHighestId() <= kMaxClassifyId - 2 && scheme.AddPath(u"新類/a&b<'\"") <= 0) abort();
  if (!scheme.Save()) abort();
  CClassifyScheme again;
  if (!again.Load(u"/c_pmwt.xml", u"PMWT") || again.ToXml() != scheme.ToXml()) abort();
  return 0;
}
