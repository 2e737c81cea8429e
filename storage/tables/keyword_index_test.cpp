/*
 * Tests the keyword index through a real table on a file system that can be told to fail. The
 * cases follow rows from insertion through flush, search, deletion and reopening, then break
 * single steps: a rollover, a flush, an open, the store's commit and a posting list. Documents
 * become searchable only after a flush, so most cases call FlushAndCheck before they search.
 */
#include "storage/tables/keyword_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "storage/tables/table_fixture_for_tests.h"

namespace {

using orvi::test::FsCall;
using orvi::test::TableSchema;
using orvi::test::Text;

constexpr int kBody = 1;  // the full-text column's position
const char kSegment1[] = "/db/dbBook1_T_body_001.data";
const char kSegment2[] = "/db/dbBook1_T_body_002.data";

// Two characters end a segment at 4: with this rollover position a segment takes two rows.
constexpr int32_t kSmallRollover = 4;

// Each test starts with an open, empty table whose second column, body, carries the full-text
// index.
class KeywordIndexTest : public orvi::test::WithTableStore {
 protected:
  void SetUp() override {
    WithTableStore::SetUp();
    CreateAndOpen(Schema());
  }

  static CString Schema() {
    return TableSchema({{u"title", u"WSTRING"}, {u"body", u"XML", u"indextype='KDU_FST_FILE | KDU_FTR_XML_DATA'"}});
  }

  // The cast gives null when the column has another kind of index, which the first test rules out
  // before the pointer is used.
  CKeywordIndex* Index() { return dynamic_cast<CKeywordIndex*>(m_table->GetIndex(kBody)); }

  void AddBodies(const std::vector<const char16_t*>& bodies) {
    // A failed assertion here leaves only this helper, not the test that called it.
    for (const char16_t* body : bodies) ASSERT_GE(AddRow({Text(u"t"), Text(body)}), 0) << Logged();
  }

  std::vector<int32_t> Found(const char16_t* query) {
    const CIntArray rows = m_table->FindRowsByName(u"body", Text(query));
    return std::vector<int32_t>(rows.begin(), rows.end());
  }

  // Every file below /db with its bytes.
  std::map<std::string, std::string> Files() const {
    // Two of these maps compare equal only when the same files exist with the same bytes, so a
    // file created, removed or changed shows up.
    std::map<std::string, std::string> files;
    for (const std::string& path : m_fs.ListTree()) {
      if (path.rfind("/db/", 0) == 0 && m_fs.GetFile(path)) files[path] = *m_fs.GetFile(path);
    }
    return files;
  }
};

TEST_F(KeywordIndexTest, FeedsSearchesAndReopens) {
  ASSERT_NE(Index(), nullptr);
  EXPECT_TRUE(m_fs.Exists(kSegment1));
  EXPECT_EQ(Index()->WantsEveryInsert(), 1);
  AddBodies({u"山水清音", u"<p>明月</p>照山水", u"清風"});
  EXPECT_EQ(Found(u"山水"), (std::vector<int32_t>{}));  // not searchable before the flush
  FlushAndCheck();
  EXPECT_EQ(Found(u"山水"), (std::vector<int32_t>{0, 1}));
  // The character stands once in row 0 and once in row 2, hence a count of 1 for each.
  EXPECT_EQ(m_table->GetIndexHitsByName(u"body", Text(u"清")), (std::vector<CHitPair>{{0, 1}, {2, 1}}));
  EXPECT_EQ(m_table->FindRowsByName(u"body", CVariant::I4(1)).GetCount(), 0);  // not a query text

  // The checker opens the segments and changes nothing.
  m_fs.StartRecording();
  EXPECT_TRUE(CheckStoreTable(m_store.get(), m_root));
  EXPECT_EQ(m_fs.RecordedChanges(), 0);

  Reopen();
  EXPECT_EQ(Found(u"山水"), (std::vector<int32_t>{0, 1}));
  // The query runs across the closing p tag of row 1, so markup between characters does not break
  // a match.
  EXPECT_EQ(Found(u"明月照"), (std::vector<int32_t>{1}));
}

TEST_F(KeywordIndexTest, DeletedRowsAreGoneBeforeAnyFlush) {
  AddBodies({u"山水", u"山水", u"山水"});
  FlushAndCheck();
  ASSERT_EQ(m_table->DeleteRecord(1), 1);
  // No flush comes between the deletion and this search: the segment still holds row 1, and the
  // table's live check drops it.
  EXPECT_EQ(Found(u"山水"), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(m_table->GetIndexHitsByName(u"body", Text(u"山水")), (std::vector<CHitPair>{{0, 1}, {2, 1}}));
  FlushAndCheck();
  Reopen();
  EXPECT_EQ(Found(u"山水"), (std::vector<int32_t>{0, 2}));
}

TEST_F(KeywordIndexTest, RollsOverAndReopensWithEverySegment) {
  Index()->GetSegments().SetRolloverPosition(kSmallRollover);
  // Rows 0 and 1 fill segment 1 past position 4, so row 2 makes segment 2.
  AddBodies({u"山水", u"明月", u"山水"});
  EXPECT_TRUE(m_fs.Exists(kSegment2));
  FlushAndCheck();
  Reopen();
  EXPECT_EQ(Index()->GetSegments().GetSegmentCount(), 2);
  EXPECT_EQ(Found(u"山水"), (std::vector<int32_t>{0, 2}));
}

TEST_F(KeywordIndexTest, AFailedRolloverFailsTheRecordAndLosesNothing) {
  Index()->GetSegments().SetRolloverPosition(kSmallRollover);
  AddBodies({u"山水", u"明月"});
  // With segment 1 flushed, the rollover has nothing to write there and goes straight to making
  // segment 2, so the failure set below hits that step.
  FlushAndCheck();
  m_fs.FailCall(FsCall::kOpen, 1);  // segment 2's container
  EXPECT_EQ(AddRow({Text(u"t"), Text(u"山水")}), -1);
  EXPECT_EQ(m_table->GetRecordCount(), 2);
  EXPECT_FALSE(m_fs.Exists(kSegment2));
  // The failed record used up row 2, so the retry becomes row 3; it is new to the segments as well
  // and attempts the rollover again.
  AddBodies({u"山水"});
  FlushAndCheck();
  EXPECT_EQ(Found(u"山水"), (std::vector<int32_t>{0, 3}));  // row 2 stays deleted
}

TEST_F(KeywordIndexTest, AChangedValueTheSegmentRefusesIsReportedAsAFailure) {
  AddBodies({u"山水"});
  m_fs.FailCallsFrom(FsCall::kWrite, 1);
  EXPECT_EQ(m_table->Flush(), 0);
  // Writes work again from here, so the refusal below comes from the segment's own state and not
  // from the file system.
  m_fs.Heal();
  // The segment refuses documents after its failed flush, so the new text cannot be indexed.
  EXPECT_EQ(m_table->SetValue(0, kBody, Text(u"明月")), 0);
}

TEST_F(KeywordIndexTest, ATableWhoseSegmentsDoNotOpenIsRefused) {
  AddBodies({u"山水"});
  FlushAndCheck();
  const std::string segment1 = *m_fs.GetFile(kSegment1);
  struct Case {
    const char* name;
    std::function<void(orvi::test::FaultFileSystem&)> damage;
  };
  const Case cases[] = {
      {"segment 1 missing", [](auto& fs) { fs.Delete(kSegment1); }},
      {"segment 1 damaged", [](auto& fs) { fs.PutFile(kSegment1, std::string(4096, '\x5A')); }},
      {"segment 2 damaged", [](auto& fs) { fs.PutFile(kSegment2, std::string(4096, '\x5A')); }},
  };
  m_table.reset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a good segment 1 and no segment 2, whatever the case before it left
    // behind.
    m_fs.PutFile(kSegment1, segment1);
    m_fs.Delete(kSegment2);
    c.damage(m_fs);
    const std::map<std::string, std::string> before = Files();
    CStoreTable table;
    EXPECT_EQ(table.Open(m_store.get(), m_root), 0);
    EXPECT_TRUE(WasLogged(FormatText(u"表的索引不正确--%d--%d", m_root, kBody)));
    // A refused open must not repair, create or remove anything.
    EXPECT_EQ(Files(), before);
  }
}

TEST_F(KeywordIndexTest, RowsOfAFlushThatDidNotFinishAreNeverFound) {
  AddBodies({u"山水", u"明月"});
  FlushAndCheck();
  // The store as it stands, then two rows more flushed into the segments and the store.
  m_table.reset();
  ASSERT_EQ(m_store->Close(), 1);
  const std::string committed = *m_fs.GetFile("/db/dbBook1.storage");
  OpenStore();
  Reopen();
  AddBodies({u"清風", u"山水"});
  FlushAndCheck();
  m_table.reset();
  ASSERT_EQ(m_store->Close(), 1);
  // A kill before the store's commit: the segments hold rows 2 and 3, the table does not.
  m_fs.PutFile("/db/dbBook1.storage", committed);
  OpenStore();
  // The table opens with 2 rows while segment 1 holds rows 0 to 3. As 0 + 4 > 2, the next new row
  // has to start a new segment.
  Reopen();
  ASSERT_EQ(m_table->GetRowCount(), 2);
  AddBodies({u"白雲", u"落日"});  // rows 2 and 3 again
  FlushAndCheck();
  // Segment 2 now begins at row 2, which ends segment 1's answers below row 2. Its old rows 2 and
  // 3 are live numbers again, so the table's live check alone would let them through.
  EXPECT_EQ(Found(u"清風"), (std::vector<int32_t>{}));
  EXPECT_EQ(Found(u"山水"), (std::vector<int32_t>{0}));
  EXPECT_EQ(Found(u"白雲"), (std::vector<int32_t>{2}));
  // The cut is worked out from the segments' first rows, so it holds after reopening with 4 rows
  // too.
  Reopen();
  EXPECT_EQ(Found(u"清風"), (std::vector<int32_t>{}));
  EXPECT_EQ(Found(u"落日"), (std::vector<int32_t>{3}));
}

TEST_F(KeywordIndexTest, ASearchThatMeetsADamagedListFailsAndIsLoggedOnce) {
  AddBodies({u"山水", u"明月", u"山"});
  FlushAndCheck();
  // A varint cut off at the end of the list of "水".
  CFullTextIndex& segment = Index()->GetSegments().GetSegment(0);
  const uint8_t cut = 0xC0;
  ASSERT_EQ(segment.GetPostingStore()->Add(u'水', segment.GetEndPosition(), &cut, 1), 1);

  // Row 0 does match, but the search reads the damaged list and gives no partial answer.
  EXPECT_EQ(Found(u"山水"), (std::vector<int32_t>{}));
  EXPECT_EQ(Index()->GetSegments().SearchStatus().kind(), StoreStatusKind::kDamaged);
  // 27700 is the damaged character's code, 0x6C34.
  EXPECT_EQ(Index()->GetSegments().SearchStatus().Text().ToUtf8(),
            "full-text index 'dbBook1_T_body_001.idx': posting list of term 27700: damaged at byte 1");
  EXPECT_EQ(m_table->GetIndexHitsByName(u"body", Text(u"水")), (std::vector<CHitPair>{}));
  const std::string line = "全文索引不能搜索--full-text index 'dbBook1_T_body_001.idx': posting list of term 27700";
  // Two searches have failed by now. Equal first and last positions mean one line at most, and the
  // next check rules out that both are npos.
  EXPECT_EQ(Logged().find(line), Logged().rfind(line)) << Logged();
  EXPECT_NE(Logged().find(line), std::string::npos) << Logged();

  // A search that reads only sound lists answers as before.
  EXPECT_EQ(Found(u"明月"), (std::vector<int32_t>{1}));
  EXPECT_TRUE(Index()->GetSegments().SearchStatus().ok());
}

}  // namespace
