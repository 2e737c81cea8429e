// The texts a scheme writes: its file and the count documents.
#include <vector>

#include "common/xml_escape.h"
#include "storage/tables/classify_scheme.h"

namespace {

constexpr std::u16string_view kDocumentHead = u"<?xml version=\"1.0\" encoding=\"utf-16\" ?>\r\n<data>\r\n";
constexpr std::u16string_view kDocumentTail = u"</data>\r\n";

// Appends node and, in order, the descendants that attributes keeps. attributes(node, &more)
// is false to leave a node out with its subtree, else gives the text written after its ID
// (from a blank on). A kept node whose children are all left out keeps the form with children.
template <class Attributes>
void AppendItem(const CClassifyNode& node, const Attributes& attributes, CString* out) {
  CString more;
  if (!attributes(node, &more)) return;
  out->AppendFormat(u"<item name='%s' ID='%d'%s ", EscapeXmlAttribute(node.GetName()), node.GetId(), more);
  if (node.GetChildren().empty()) {
    *out += u"/>\r\n";
    return;
  }
  *out += u">\r\n";
  for (const auto& child : node.GetChildren()) AppendItem(*child, attributes, out);
  *out += u"</item>";
}

// The scheme file's form: every node, two blanks before the closing bracket.
bool EveryNode(const CClassifyNode&, CString* more) {
  *more = u" ";
  return true;
}

// A node's count, rolled up over its subtree; 64 bits, so that sums of many values stay exact.
struct Tally {
  int64_t count = 0;
  int64_t sum = 0;
};

// Sets the tally at the slot of node and of every descendant to own(slot) plus its children's
// tallies.
template <class Own>
Tally RollUp(const CClassifyNode& node, const CClassifySlots& slots, const Own& own, std::vector<Tally>* tallies) {
  const auto slot = static_cast<size_t>(slots.SlotOf(node.GetId()));
  Tally total = own(slot);
  for (const auto& child : node.GetChildren()) {
    const Tally below = RollUp(*child, slots, own, tallies);
    total.count += below.count;
    total.sum += below.sum;
  }
  (*tallies)[slot] = total;
  return total;
}

// The count document: the root and every node whose rolled-up count is not 0, each with the
// attribute that number(tally) gives.
template <class Own, class Number>
CString CountDocument(const CClassifyScheme& scheme, const Own& own, const Number& number, std::u16string_view extra) {
  CString xml(kDocumentHead);
  if (const CClassifyNode* root = scheme.GetRoot()) {
    std::vector<Tally> tallies(scheme.GetSlotCount());
    RollUp(*root, scheme.GetSlots(), own, &tallies);
    const auto attributes = [&](const CClassifyNode& node, CString* more) {
      const Tally& tally = tallies[static_cast<size_t>(scheme.SlotOf(node.GetId()))];
      if (tally.count == 0 && &node != root) return false;
      *more = number(tally);
      return true;
    };
    AppendItem(*root, attributes, &xml);
  }
  xml += extra;
  xml += kDocumentTail;
  return xml;
}

}  // namespace

CString CClassifyScheme::ToXml() const {
  CString xml = FormatText(u"<classify unclassify='%d'>", m_unclassifiedId);
  if (m_root) AppendItem(*m_root, EveryNode, &xml);
  xml += u"</classify>";
  return xml;
}

CString CClassifyScheme::TreeXml(std::u16string_view extra) const {
  CString xml(kDocumentHead);
  if (m_root) AppendItem(*m_root, EveryNode, &xml);
  xml += extra;
  xml += kDocumentTail;
  return xml;
}

CString CClassifyScheme::TreeXmlWithCounts(std::span<const int32_t> counts, std::u16string_view extra) const {
  const auto own = [&](size_t slot) { return Tally{slot < counts.size() ? counts[slot] : 0, 0}; };
  const auto number = [](const Tally& tally) { return FormatText(u" number='%d'", tally.count); };
  return CountDocument(*this, own, number, extra);
}

CString CClassifyScheme::TreeXmlWithCountPairs(std::span<const CHitCount> pairs, std::u16string_view extra) const {
  const auto own = [&](size_t slot) {
    if (slot >= pairs.size()) return Tally{};
    const CHitCount& pair = pairs[slot];
    return Tally{pair.count, pair.sum};
  };
  const auto number = [](const Tally& tally) { return FormatText(u" number='%d/%d'", tally.count, tally.sum); };
  return CountDocument(*this, own, number, extra);
}
