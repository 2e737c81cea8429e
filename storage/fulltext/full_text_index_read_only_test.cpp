// A segment whose folder refuses writing, as in a read-only library: it opens for reading with
// every postings back end, answers searches, and a change is never reported as done.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/fulltext/full_text_index.h"
#include "storage/fulltext/full_text_index_fixture_for_tests.h"
#include "tests/support/read_only_file_system.h"

namespace {

using Rows = std::vector<int32_t>;

class FullTextIndexReadOnlyTest : public orvi::test::WithFullTextSegment,
                                  public ::testing::WithParamInterface<uint32_t> {
 protected:
  uint32_t Flags() const override { return GetParam(); }
};

TEST_P(FullTextIndexReadOnlyTest, ASegmentThatRefusesWritingOpensForReadingAndRefusesChanges) {
  AddTexts({u"AB", u"B"});
  ASSERT_EQ(m_index.Flush(), 1);
  m_index.Close();
  const std::vector<std::string> tree = m_fs.ListTree();
  {
    orvi::test::ReadOnlyFileSystem readOnly(m_fs);
    readOnly.LimitTo("/segments");
    orvi::ScopedFileSystem scope(readOnly);
    Reopen();
    EXPECT_EQ(RowsOf(u"B"), (Rows{0, 1}));
    m_index.AddDocument(2, u"C");
    EXPECT_EQ(m_index.Flush(), 0);
    m_index.Close();
  }
  EXPECT_EQ(m_fs.ListTree(), tree);
  Reopen();
  EXPECT_EQ(RowsOf(u"C"), Rows{});
  EXPECT_EQ(RowsOf(u"A"), Rows{0});
}

INSTANTIATE_TEST_SUITE_P(BackEnds, FullTextIndexReadOnlyTest, ::testing::ValuesIn(orvi::test::kEveryPostingBackEnd),
                         orvi::test::PostingBackEndName);

}  // namespace
