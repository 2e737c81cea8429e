#include "ui/doc/page_table.h"

#include <gtest/gtest.h>

#include "ui/doc/test_page_table.h"

namespace {

using doc_test::WritePageReply;

CPageTable TableOf(const std::vector<doc_test::PageRecord>& records) {
  const std::vector<BYTE> bytes = WritePageReply(records).bytes;
  CPageTable table;
  EXPECT_TRUE(table.ReadPageTable(bytes.data(), bytes.size()));
  return table;
}

TEST(PageTable, ReadsEveryRecordOfAWellFormedReply) {
  const CPageTable table = TableOf({{u"p1", u"c1", 0}, {u"第二", u"c1", 100}, {u"q1", u"c2", -5}});
  ASSERT_EQ(table.GetCount(), 3);
  EXPECT_EQ(table.GetEntry(1), (CPageTableEntry{u"第二", u"c1", u"t第二", 100}));
  EXPECT_EQ(table.GetEntry(2).start, -5);
  EXPECT_EQ(table.FindPageIndex(u"q1"), 2);
  EXPECT_EQ(table.FindPageIndex(u"zz"), -2);
  EXPECT_EQ(table.FirstPageOfChapter(u"c2"), u"q1");
  EXPECT_EQ(table.FirstPageOfChapter(u"c9"), u"");

  CPageTable empty = table;
  const std::vector<BYTE> none = WritePageReply({}).bytes;
  EXPECT_TRUE(empty.ReadPageTable(none.data(), none.size()));
  EXPECT_TRUE(empty.IsEmpty());
}

// Run under ASan: a refused reply is never read outside its length.
TEST(PageTable, RefusesADamagedReplyWholeAndKeepsItsTable) {
  const CPageTable before = TableOf({{u"old", u"c0", 0}});
  for (const doc_test::DamagedReply& damaged : doc_test::DamagedPageReplies()) {
    SCOPED_TRACE(damaged.name);
    CPageTable table = before;
    // A copy of exactly the reply's length, so that a read past it is caught.
    auto bytes = std::make_unique<BYTE[]>(damaged.bytes.size());
    std::copy(damaged.bytes.begin(), damaged.bytes.end(), bytes.get());
    EXPECT_FALSE(table.ReadPageTable(bytes.get(), damaged.bytes.size()));
    EXPECT_EQ(table, before);
  }
  CPageTable table = before;
  EXPECT_FALSE(table.ReadPageTable(nullptr, 64));
  EXPECT_EQ(table, before);
}

TEST(PageTable, FindsThePageHoldingAChapterPosition) {
  const CPageTable table = TableOf({{u"a1", u"c0", 0},
                                    {u"p1", u"c1", 10},
                                    {u"p2", u"c1", 100},
                                    {u"p3", u"c1", 200},
                                    {u"q1", u"c2", 0},
                                    {u"q2", u"c2", 50}});
  struct Case {
    const char16_t* chapter;
    int pos;
    int index;
  };
  const Case cases[] = {
      {u"c1", 10, 1},         {u"c1", 99, 1}, {u"c1", 100, 2},  // a hit exactly at a page's start is on that page
      {u"c1", 250, 3},                        // the chapter's last page covers the rest of the chapter
      {u"c1", 0x3FFFFFFF, 3}, {u"c1", 3, 1},  // before the first start: the chapter's first page
      {u"c2", 49, 4},         {u"c2", 50, 5}, {u"c0", 500, 0}, {u"c9", 0, -2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.FindPageByChapterPos(c.chapter, c.pos), c.index) << CString(c.chapter).ToUtf8() << " " << c.pos;
  }
}

TEST(PageTable, PageRangesEndAtTheNextStartOrTheChapterEnd) {
  // Chapter positions start again at 0 in c2; c3 continues the count of the book.
  const CPageTable table =
      TableOf({{u"p1", u"c1", 0}, {u"p2", u"c1", 100}, {u"q1", u"c2", 0}, {u"q2", u"c2", 50}, {u"r1", u"c3", 80}});
  struct Case {
    int index;
    int start;
    int end;
  };
  const Case cases[] = {{0, 0, 99}, {1, 100, kPageRangeEnd}, {3, 50, 79}, {4, 80, kPageRangeEnd}};
  for (const Case& c : cases) {
    int start = -1;
    int end = -1;
    ASSERT_TRUE(table.GetPageRange(c.index, &start, &end)) << c.index;
    EXPECT_EQ(start, c.start) << c.index;
    EXPECT_EQ(end, c.end) << c.index;
  }
  int start = 0;
  int end = 0;
  EXPECT_FALSE(table.GetPageRange(-2, &start, &end));
  EXPECT_FALSE(table.GetPageRange(5, &start, &end));
}

}  // namespace
