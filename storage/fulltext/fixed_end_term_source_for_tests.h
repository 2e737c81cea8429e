// Test support: a term source with a fixed end position and nothing else, which is all a
// postings store and its cursors ask of theirs. Header only, so that fuzz targets can use it.
#pragma once

#include <cstdint>
#include <string_view>

#include "storage/fulltext/term_source.h"

namespace orvi::test {

class CFixedEndTermSource final : public CTermSource {
 public:
  explicit CFixedEndTermSource(int32_t endPosition) : m_endPosition(endPosition) {}
  CPositionSource* GetTermNode(int32_t, bool) override { return nullptr; }
  int32_t GetDocumentStart(int) override { return 0; }
  int FindDocument(int, int32_t) override { return 0; }
  int GetLastDocument() override { return 0; }
  int32_t GetEndPosition() override { return m_endPosition; }
  int32_t GetStringId(std::u16string_view) override { return -1; }

 private:
  int32_t m_endPosition;
};

}  // namespace orvi::test
