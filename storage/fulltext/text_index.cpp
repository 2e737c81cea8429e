/*
 * Builds a small inverted index of one text for one query. The build methods differ only in which
 * tag marks they let through; Fill drops the old nodes, makes nodes for the wanted terms, counts
 * their occurrences, then appends and sorts the positions. Lookups afterwards read those nodes
 * from the cache and derive the document's bounds from the end marker. Tag names must have reached
 * the string table, through Analyse or a loaded image, before their ids can be looked up.
 */
#include "storage/fulltext/text_index.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "common/code_points.h"
#include "storage/fulltext/tagged_text_reader.h"

namespace {

// The term dictionary follows every kind of variant relation.
constexpr int kEveryVariantKind = 0xFFFF;

}  // namespace

CPositionSource* CTextIndex::GetTermNode(int32_t termId, bool create) {
  if (CPositionSource* node = m_nodeCache.Find(termId)) return node;
  if (!create) return nullptr;
  return m_nodeCache.Insert(std::make_unique<CTermNode>(termId, m_endMarker));
}

int32_t CTextIndex::GetDocumentStart(int document) { return document <= 0 ? -1 : m_endMarker + 1; }

// A mark may stand just after the last character and still belong to the document: with 3 codes
// the marker is 4, so position 3 gives 0 and position 4 gives 1.
int CTextIndex::FindDocument(int /*hint*/, int32_t position) { return position >= m_endMarker ? 1 : 0; }

int32_t CTextIndex::GetTermSize(int32_t termId) {
  CPositionSource* node = m_nodeCache.Find(termId);
  if (!node) return 0;
  node->ReleaseUse();  // Find counted a use that this look does not make
  return node->OccurrenceCount();
}

CIndexableText CTextIndex::Analyse(std::u16string_view text, PunctuationMode mode, bool map) {
  CIndexableText converted;
  CTaggedTextReader reader(&m_stringTable, false);
  reader.Read(&converted, text, mode, map);
  return converted;
}

template <class KeepMark>
void CTextIndex::Fill(std::u16string_view query, std::span<const int32_t> codes, std::span<const CTagMark> marks,
                      const KeepMark& keep) {
  m_nodeCache.Clear();
  // The cap keeps the end marker at most INT32_MAX - 1, so that the exhausted answer, the marker
  // plus 1, still fits.
  const size_t n = std::min<size_t>(codes.size(), INT32_MAX - 2);
  m_endMarker = static_cast<int32_t>(n) + 1;

  // The nodes of this build by term, sorted; the cache owns them. A query has few terms, so a
  // binary search over them beats hashing each code of a long text.
  std::vector<std::pair<int32_t, CTermNode*>> nodes;
  auto find = [&](int32_t term) {
    return std::lower_bound(nodes.begin(), nodes.end(), term, [](const auto& n, int32_t t) { return n.first < t; });
  };
  // Term 0 gets no node, and a known term is left alone, so the cache receives no duplicates.
  // Inserting at the found place keeps the list sorted for the next search.
  auto make = [&](int32_t term) {
    const auto at = find(term);
    if (term == 0 || (at != nodes.end() && at->first == term)) return;
    auto node = std::make_unique<CTermNode>(term, m_endMarker);
    nodes.emplace(at, term, static_cast<CTermNode*>(m_nodeCache.Insert(std::move(node))));
  };
  auto nodeOf = [&](int32_t term) -> CTermNode* {
    const auto at = find(term);
    return at != nodes.end() && at->first == term ? at->second : nullptr;
  };

  CCharVariantMap* variants = GetVariantMap();
  for (int32_t point : TextToCodePoints(CString(query))) {
    if (nodeOf(point)) continue;
    if (!variants) {
      make(point);
      continue;
    }
    for (int variant : variants->GetVariants(point, kEveryVariantKind)) make(variant);
  }
  std::vector<CTagMark> kept;
  for (const CTagMark& mark : marks) {
    // The sign test comes before the cast, which would turn a negative position into a huge one.
    // Code 0 is dropped because make refuses it, and the loops over kept use the node without a
    // null check.
    if (mark.code == 0 || mark.position < 0 || static_cast<size_t>(mark.position) > n || !keep(mark.code)) continue;
    kept.push_back(mark);
    make(mark.code);
  }

  for (size_t i = 0; i < n; ++i) {
    if (CTermNode* node = nodeOf(codes[i])) node->CountOccurrence();
  }
  for (const CTagMark& mark : kept) nodeOf(mark.code)->CountOccurrence();
  for (size_t i = 0; i < n; ++i) {
    if (CTermNode* node = nodeOf(codes[i])) node->Append(static_cast<int32_t>(i));
  }
  for (const CTagMark& mark : kept) nodeOf(mark.code)->Append(mark.position);
  // Stored marks need not come in order, nor after the codes of their node.
  for (auto& entry : nodes) entry.second->SortPositions();
}

void CTextIndex::Build(std::u16string_view query, std::span<const int32_t> codes) {
  Fill(query, codes, {}, [](int32_t) { return false; });
}

void CTextIndex::BuildWithMarks(std::u16string_view query, std::span<const int32_t> codes,
                                std::span<const CTagMark> marks, std::span<const int32_t> markSet) {
  // The binary search needs ascending codes, while the caller's set may come in any order.
  std::vector<int32_t> set(markSet.begin(), markSet.end());
  std::sort(set.begin(), set.end());
  Fill(query, codes, marks, [&](int32_t code) { return std::binary_search(set.begin(), set.end(), code); });
}

void CTextIndex::BuildWithTwoMarks(std::u16string_view query, std::span<const int32_t> codes,
                                   std::span<const CTagMark> marks, int32_t markA, int32_t markB) {
  // A caller with one mark can pass 0 as the other, since Fill drops code 0.
  Fill(query, codes, marks, [&](int32_t code) { return code == markA || code == markB; });
}
