#include "storage/tables/keyword_segments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/fulltext/full_text_index_header.h"
#include "storage/tables/column_desc.h"
#include "storage/tables/keyword_index_segment.h"
#include "tests/support/fault_file_system_fixture.h"

namespace {

using orvi::test::FsCall;

constexpr int32_t kFileXml = KDU_FST_FILE | KDU_FTR_XML_DATA;  // the book store's index column

// Two characters take positions 1 and 2 of a segment and end it at 4: with this rollover
// position a segment takes a second row and then no more.
constexpr int32_t kSmallRollover = 4;

class KeywordSegmentsTest : public orvi::test::WithFaultFileSystem {
 protected:
  void SetUp() override { m_fs.PutFolder("/db"); }

  static CKeywordSegmentPlace Place(int32_t indexType = kFileXml, const CString& folder = u"/db/") {
    return {folder + u"dbBook1.storage", u"T", u"C", indexType};
  }

  // Makes segment k as the table's creation does.
  static void MakeSegment(int k, int32_t indexType = kFileXml, const CString& folder = u"/db/") {
    ASSERT_GT(CreateKeywordIndexSegment(KeywordSegmentFlags(indexType), k, folder, u"dbBook1", u"T", u"C"), 0);
  }

  static std::string ContainerPath(int k) { return "/db/dbBook1_T_C_00" + std::to_string(k) + ".data"; }

  static std::vector<int32_t> Rows(CKeywordSegments& segments, std::u16string_view query) {
    const CIntArray rows = segments.SearchRows(query);
    return std::vector<int32_t>(rows.begin(), rows.end());
  }

  // Adds each text as the row beside it.
  static void Add(CKeywordSegments& segments, const std::vector<std::pair<int32_t, std::u16string>>& rows) {
    for (const auto& [row, text] : rows) ASSERT_EQ(segments.AddDocument(row, text), 1) << row;
  }
};

TEST_F(KeywordSegmentsTest, OpensTheSegmentsUpToTheFirstMissingOne) {
  CKeywordSegments segments;
  EXPECT_EQ(segments.Open(Place(), 0), 0);  // not even segment 1
  MakeSegment(1);
  MakeSegment(2);
  MakeSegment(4);  // past the gap: not one of the column's segments
  ASSERT_EQ(segments.Open(Place(), 0), 1);
  EXPECT_EQ(segments.GetSegmentCount(), 2);
}

TEST_F(KeywordSegmentsTest, ADamagedSegmentRefusesTheWholeOpen) {
  MakeSegment(1);
  m_fs.PutFile(ContainerPath(2), std::string(4096, '\x5A'));
  CKeywordSegments segments;
  EXPECT_EQ(segments.Open(Place(), 0), 0);
  EXPECT_EQ(segments.GetSegmentCount(), 0);
  EXPECT_EQ(segments.AddDocument(0, u"山"), 0);
}

TEST_F(KeywordSegmentsTest, RollsOverToANewSegmentAndReopensWithIt) {
  MakeSegment(1);
  CKeywordSegments segments;
  segments.SetRolloverPosition(kSmallRollover);
  ASSERT_EQ(segments.Open(Place(), 0), 1);
  Add(segments, {{0, u"山水"}, {1, u"明月"}, {2, u"山水"}, {3, u"清風"}, {4, u"山水"}});
  EXPECT_EQ(segments.GetSegmentCount(), 3);
  EXPECT_TRUE(m_fs.Exists(ContainerPath(3)));
  // The segments left behind were flushed; the last one waits for the table's flush.
  EXPECT_EQ(Rows(segments, u"山水"), (std::vector<int32_t>{0, 2}));
  ASSERT_EQ(segments.Flush(), 1);
  EXPECT_FALSE(segments.IsDirty());
  EXPECT_EQ(Rows(segments, u"山水"), (std::vector<int32_t>{0, 2, 4}));
  EXPECT_EQ(segments.SearchRowPairs(u"山"), (std::vector<CRowCount>{{0, 1}, {2, 1}, {4, 1}}));

  CKeywordSegments reopened;
  ASSERT_EQ(reopened.Open(Place(), 5), 1);
  EXPECT_EQ(reopened.GetSegmentCount(), 3);
  EXPECT_EQ(Rows(reopened, u"山水"), (std::vector<int32_t>{0, 2, 4}));
  EXPECT_EQ(Rows(reopened, u"清風"), (std::vector<int32_t>{3}));
}

TEST_F(KeywordSegmentsTest, ARowAddedAgainStaysInTheLastSegment) {
  MakeSegment(1);
  CKeywordSegments segments;
  segments.SetRolloverPosition(kSmallRollover);
  ASSERT_EQ(segments.Open(Place(), 0), 1);
  // Row 0 again, past the rollover: a new segment starting at row 0 would cut row 1 off.
  Add(segments, {{0, u"山水"}, {1, u"明月"}, {0, u"清風"}});
  EXPECT_EQ(segments.GetSegmentCount(), 1);
  Add(segments, {{2, u"白雲"}});
  EXPECT_EQ(segments.GetSegmentCount(), 2);
  ASSERT_EQ(segments.Flush(), 1);
  EXPECT_EQ(Rows(segments, u"明月"), (std::vector<int32_t>{1}));
  EXPECT_EQ(Rows(segments, u"清風"), (std::vector<int32_t>{0}));
}

TEST_F(KeywordSegmentsTest, NewSegmentsKeepTheFlagsAndModeOfTheColumn) {
  struct Case {
    int32_t indexType;
    uint32_t flags;
    bool xml;
  };
  const Case cases[] = {
      {KDU_FST_FILE, FULLTEXT_POSTINGS_IN_FILE, false},
      {kFileXml, FULLTEXT_POSTINGS_IN_FILE, true},
      {KDU_FST_FOLDER | KDU_FTR_USE_PUNCTURE, FULLTEXT_POSTINGS_IN_FOLDER | FULLTEXT_KEEPS_PUNCTUATION, false},
      {KDU_FST_STORAGE, FULLTEXT_POSTINGS_IN_CONTAINER, false},
      {12, FULLTEXT_POSTINGS_IN_FILE, true},  // an earlier form of kFileXml
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.indexType);
    const CString folder = FormatText(u"/db%d/", c.indexType);
    m_fs.PutFolder(folder.ToUtf8());
    MakeSegment(1, c.indexType, folder);
    CKeywordSegments segments;
    segments.SetRolloverPosition(kSmallRollover);
    ASSERT_EQ(segments.Open(Place(c.indexType, folder), 0), 1);
    Add(segments, {{0, u"山水"}, {1, u"明月"}, {2, u"<pb/>山"}});
    ASSERT_EQ(segments.Flush(), 1);
    ASSERT_EQ(segments.GetSegmentCount(), 2);
    CFullTextIndex& last = segments.GetSegment(1);
    EXPECT_EQ(last.GetFlags(), c.flags);
    // Only an XML column keeps the page-break tag a plain-text column skips.
    EXPECT_EQ(last.GetStringId(u"pb") >= 0, c.xml);
  }
}

TEST_F(KeywordSegmentsTest, TheNoPunctuationMarkerSearchesWithoutPunctuation) {
  MakeSegment(1);
  CKeywordSegments segments;
  ASSERT_EQ(segments.Open(Place(), 0), 1);
  Add(segments, {{0, u"山水"}});
  ASSERT_EQ(segments.Flush(), 1);
  EXPECT_EQ(Rows(segments, u"山，水≮np=1≯"), (std::vector<int32_t>{0}));
  EXPECT_EQ(Rows(segments, u"山，水"), (std::vector<int32_t>{}));
}

TEST_F(KeywordSegmentsTest, AFailedRolloverAddsNothingAndLosesNothing) {
  MakeSegment(1);
  CKeywordSegments segments;
  segments.SetRolloverPosition(kSmallRollover);
  ASSERT_EQ(segments.Open(Place(), 0), 1);
  Add(segments, {{0, u"山水"}, {1, u"明月"}});
  ASSERT_EQ(segments.Flush(), 1);
  m_fs.FailCall(FsCall::kOpen, 1);  // the new segment's container
  EXPECT_EQ(segments.AddDocument(2, u"山水"), 0);
  EXPECT_EQ(segments.GetSegmentCount(), 1);
  EXPECT_FALSE(segments.IsDirty());
  // The next row makes the segment after all.
  Add(segments, {{2, u"山水"}});
  ASSERT_EQ(segments.Flush(), 1);
  EXPECT_EQ(segments.GetSegmentCount(), 2);
  EXPECT_EQ(Rows(segments, u"山水"), (std::vector<int32_t>{0, 2}));
}

TEST_F(KeywordSegmentsTest, FlushReportsAFailedWriteAndOnlyThat) {
  MakeSegment(1);
  CKeywordSegments segments;
  ASSERT_EQ(segments.Open(Place(), 0), 1);
  EXPECT_EQ(segments.Flush(), 1);  // nothing to flush is no failure
  Add(segments, {{0, u"山水"}});
  EXPECT_TRUE(segments.IsDirty());
  m_fs.FailCallsFrom(FsCall::kWrite, 1);
  EXPECT_EQ(segments.Flush(), 0);
  EXPECT_TRUE(segments.IsDirty());
  m_fs.ClearFaults();
  EXPECT_EQ(segments.AddDocument(1, u"明月"), 0);  // a failed segment takes nothing more
}

}  // namespace
