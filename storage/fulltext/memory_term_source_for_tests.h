// A term source over a few documents held in memory, for tests and fuzz targets of the query
// tree. Documents are texts of code points with tags: "<p>" posts a start mark at the next
// character's position, "</p>" an end mark at the position after the last character, both
// under minus the tag's string id ("p" gets 1, "/p" 2, the next tag 3 ...). Positions are
// numbered as the full-text index numbers them: document d starts at a stored start RT (an
// empty position), its characters stand at RT + 1 on, the next document starts two positions
// after the last character, and the position limit lies two past the last character.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/code_points.h"
#include "storage/fulltext/term_source.h"

class CMemoryPositionSource final : public CPositionSource {
 public:
  CMemoryPositionSource(int32_t termId, int32_t endMarker, std::vector<int32_t> positions)
      : CPositionSource(termId, endMarker), m_positions(std::move(positions)) {}

  // The state's offset is the index of the position last returned.
  int32_t Next(CReadState* state, int32_t after) override {
    ++m_reads;
    size_t i = static_cast<size_t>(std::max(state->offset, 0));
    while (i < m_positions.size() && m_positions[i] <= after) ++i;
    if (i >= m_positions.size()) {
      *state = {EndMarker() + 1, static_cast<int32_t>(m_positions.size())};
    } else {
      *state = {m_positions[i], static_cast<int32_t>(i)};
    }
    return state->position;
  }
  int32_t OccurrenceCount() const override { return static_cast<int32_t>(m_positions.size()); }
  // How many times Next ran.
  int64_t Reads() const { return m_reads; }

 private:
  std::vector<int32_t> m_positions;
  int64_t m_reads = 0;
};

class CMemoryTermSource final : public CTermSource {
 public:
  explicit CMemoryTermSource(const std::vector<std::u16string>& documents, int32_t firstStart = 0,
                             CCharVariantMap* variants = nullptr)
      : m_variants(variants) {
    int32_t position = firstStart;
    for (const std::u16string& document : documents) {
      m_starts.push_back(position);
      for (size_t i = 0; i < document.size(); ++i) {
        if (document[i] == u'<') {
          const size_t close = document.find(u'>', i);
          const std::u16string name = document.substr(i + 1, close - i - 1);
          m_terms[-StringIdOf(name)].push_back(position + 1);
          i = close;
          continue;
        }
        const std::vector<int32_t> codes = TextToCodePoints(CString(document.substr(i, 1)));
        int32_t code = codes[0];
        if (i + 1 < document.size() && code >= 0xD800 && code <= 0xDBFF) {
          code = TextToCodePoints(CString(document.substr(i, 2)))[0];
          ++i;
        }
        m_terms[code].push_back(++position);
      }
      position += 2;
    }
    m_limit = position;
    for (auto& [term, positions] : m_terms) std::sort(positions.begin(), positions.end());
  }

  CPositionSource* GetTermNode(int32_t termId, bool create) override {
    if (CPositionSource* cached = m_nodeCache.Find(termId)) return cached;
    auto found = m_terms.find(termId);
    if (found == m_terms.end() && !create) return nullptr;
    std::vector<int32_t> positions = found == m_terms.end() ? std::vector<int32_t>{} : found->second;
    return m_nodeCache.Insert(std::make_unique<CMemoryPositionSource>(termId, m_limit, std::move(positions)));
  }
  int32_t GetDocumentStart(int document) override {
    if (document < 0 || document >= static_cast<int>(m_starts.size())) return -1;
    return m_starts[document];
  }
  int FindDocument(int hint, int32_t position) override {
    const int count = static_cast<int>(m_starts.size());
    if (position >= m_limit) return count;
    int document = std::max(hint, 0);
    while (document + 1 < count && m_starts[document + 1] <= position) ++document;
    return document;
  }
  int GetLastDocument() override { return static_cast<int>(m_starts.size()) - 1; }
  int32_t GetEndPosition() override { return m_limit; }
  int32_t GetStringId(std::u16string_view text) override {
    auto found = m_stringIds.find(std::u16string(text));
    return found == m_stringIds.end() ? -1 : found->second;
  }
  CCharVariantMap* GetVariantMap() override { return m_variants; }
  int32_t GetTermSize(int32_t termId) override {
    auto found = m_terms.find(termId);
    return found == m_terms.end() ? 0 : static_cast<int32_t>(found->second.size());
  }

  // The position of the document's character at index (in code points).
  int32_t Position(int document, int index) const { return m_starts[document] + 1 + index; }
  CTermNodeCache& NodeCache() { return m_nodeCache; }

 private:
  // The id of "x" is odd and that of "/x" the next even one, whichever comes first.
  int32_t StringIdOf(const std::u16string& name) {
    auto found = m_stringIds.find(name);
    if (found != m_stringIds.end()) return found->second;
    const bool isEnd = !name.empty() && name[0] == u'/';
    const std::u16string base = isEnd ? name.substr(1) : name;
    const int32_t first = static_cast<int32_t>(m_stringIds.size()) + 1;
    m_stringIds[base] = first;
    m_stringIds[u"/" + base] = first + 1;
    return isEnd ? first + 1 : first;
  }

  std::vector<int32_t> m_starts;
  int32_t m_limit = 0;
  std::map<int32_t, std::vector<int32_t>> m_terms;
  std::map<std::u16string, int32_t> m_stringIds;
  CCharVariantMap* m_variants;
};
