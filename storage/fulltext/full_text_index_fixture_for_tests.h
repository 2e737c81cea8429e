// Test support for the full-text index: a fixture with one new segment in a folder of the
// in-memory file system, opened through its own container, and readers of what it holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/fulltext/full_text_index.h"
#include "storage/fulltext/posting_store_factory.h"
#include "tests/support/fault_file_system_fixture.h"

namespace orvi::test {

// Every position of the term's source, ascending. The source is the index's cached one; the
// use this read makes is given back.
inline std::vector<int32_t> TermPositions(CTermSource* source, int32_t termId) {
  std::vector<int32_t> positions;
  CPositionSource* node = source->GetTermNode(termId, true);
  if (!node) return positions;
  CReadState state;
  for (int32_t p = node->Next(&state, -1); p <= node->EndMarker(); p = node->Next(&state, p)) positions.push_back(p);
  node->ReleaseUse();
  return positions;
}

inline std::vector<int32_t> SearchedRows(CFullTextIndex* index, std::u16string_view query) {
  const CIntArray rows = index->SearchRows(query, PunctuationMode::kKeep);
  return std::vector<int32_t>(rows.begin(), rows.end());
}

// Header flags naming each postings back end.
constexpr uint32_t kEveryPostingBackEnd[] = {0, FULLTEXT_POSTINGS_IN_FOLDER, FULLTEXT_POSTINGS_IN_FILE};

// The test-name suffix of a parameter of header flags.
inline std::string PostingBackEndName(const ::testing::TestParamInfo<uint32_t>& info) {
  switch (PostingBackEndOf(info.param)) {
    case PostingBackEnd::kContainer: return "container";
    case PostingBackEnd::kFolder: return "folder";
    case PostingBackEnd::kFile: return "file";
  }
  return "unknown";
}

// A segment "t_c_i_000.idx" in "/segments", its container "/segments/t_c_i_000.data", with
// the postings where Flags() puts them.
class WithFullTextSegment : public WithFaultFileSystem {
 protected:
  static constexpr std::u16string_view kName = u"t_c_i_000.idx";
  static constexpr std::u16string_view kFolder = u"/segments";
  static constexpr std::u16string_view kPath = u"/segments/t_c_i_000.idx";

  virtual uint32_t Flags() const { return 0; }

  void SetUp() override {
    m_fs.PutFolder("/segments");
    ASSERT_GT(CFullTextIndex::Create(Flags(), CString(kName), CString(kPath)), 0);
    Reopen();
  }

  // Closes the index and opens it again.
  void Reopen(AnalyserMode mode = AnalyserMode::kPlainText) {
    m_index.Close();
    ASSERT_EQ(m_index.OpenFile(CString(kName), mode, CString(kFolder)), 1);
  }

  // Adds the texts as rows from firstRow on.
  void AddTexts(const std::vector<std::u16string>& texts, int32_t firstRow = 0) {
    for (const std::u16string& text : texts) {
      ASSERT_EQ(m_index.AddDocument(firstRow, text), firstRow);
      ++firstRow;
    }
  }

  std::vector<int32_t> RowsOf(std::u16string_view query) { return SearchedRows(&m_index, query); }
  std::vector<int32_t> PositionsOf(int32_t termId) { return TermPositions(&m_index, termId); }
  // The term id of a tag mark ("p" for a start tag, "/p" for an end tag).
  int32_t Mark(std::u16string_view tag) { return -m_index.GetStringId(tag); }

  CFullTextIndex m_index;
};

}  // namespace orvi::test
