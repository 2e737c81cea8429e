#include "storage/tables/classify_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "storage/containers/hex_dump_for_tests.h"
#include "storage/tables/classify_scheme_fixture_for_tests.h"
#include "storage/tables/classify_scheme_registry.h"
#include "storage/tables/table_fixture_for_tests.h"
#include "storage/tables/watched_item_store_for_tests.h"

namespace orvi::test {
namespace {

constexpr const char* kSchemeFile = "/db/c_pmwt.xml";
constexpr const char16_t* kColumn = u"classify_PMWT";
constexpr const char16_t* kIndexStream = u"dbBook1_T_classify_PMWT.idx";

// A table "T" with a DWORD column and the classification column, over the scheme "PMWT"
// registered from kSchemeFile (kSmallScheme unless a test puts another).
class ClassifyIndexTest : public WithTableStore {
 protected:
  void SetUp() override {
    WithTableStore::SetUp();
    m_fs.PutFile(kSchemeFile, UnicodeFileBytes(kSmallScheme));
  }
  void TearDown() override {
    WithTableStore::TearDown();
    CClassifySchemeRegistry::ReleaseInstance();
  }

  void RegisterScheme() { ASSERT_TRUE(CClassifySchemeRegistry::GetInstance()->LoadScheme(u"PMWT", u"/db/c_pmwt.xml")); }
  CClassifyScheme* Scheme() { return CClassifySchemeRegistry::GetInstance()->FindScheme(u"PMWT"); }

  void CreateTable() {
    RegisterScheme();
    CreateAndOpen(TableSchema({{u"n", u"DWORD"}, {kColumn, u"WSTRING", u"indextype='CLASSIFY_SINGLE'"}}));
  }
  // Appends one row per path (nullptr leaves the class unset).
  void AddClasses(const std::vector<const char16_t*>& paths) {
    for (const char16_t* path : paths) {
      ASSERT_GE(AddRow({CVariant::I4(0), path ? Text(path) : CVariant()}), 0);
    }
  }
  CClassifyIndex* Index() { return static_cast<CClassifyIndex*>(m_table->GetIndex(1)); }
  // The node ids of the index stream's body, after checking its header's count.
  std::vector<int32_t> StreamNodes() {
    const std::vector<uint8_t> bytes = Item(kIndexStream);
    EXPECT_GE(bytes.size(), 36u);
    std::vector<int32_t> nodes;
    for (size_t at = 36; at + 4 <= bytes.size(); at += 4) nodes.push_back(static_cast<int32_t>(LoadLE32(&bytes[at])));
    EXPECT_EQ(bytes.size(), 36 + 4 * nodes.size());
    EXPECT_EQ(LoadLE32(bytes.data()), nodes.size());
    return nodes;
  }
};

TEST_F(ClassifyIndexTest, StreamHoldsEveryRowWithDeletedRowsZeroAndReopens) {
  CreateTable();
  // B, unset (unclassified), S, T by the full path, A by the backslash form.
  AddClasses({u"A/B", nullptr, u"S", u"R/S/T", u"A\\B"});
  ASSERT_EQ(m_table->DeleteRecord(2), 1);
  FlushAndCheck();
  EXPECT_EQ(StreamNodes(), (std::vector<int32_t>{3, 7, 0, 5, 3}));

  Reopen();
  EXPECT_EQ(Index()->GetRowNode(4), 3);
  EXPECT_EQ(Index()->GetRowNode(2), 0);
  // Re-filing a row through SetValue moves it; a row added after reopen extends the list.
  ASSERT_EQ(m_table->SetValue(4, 1, Text(u"S/T")), 1);
  AddClasses({u"A"});
  FlushAndCheck();
  EXPECT_EQ(StreamNodes(), (std::vector<int32_t>{3, 7, 0, 5, 5, 2}));
  // A change before the rows of the last flush is written too.
  ASSERT_EQ(m_table->DeleteRecord(0), 1);
  FlushAndCheck();
  EXPECT_EQ(StreamNodes(), (std::vector<int32_t>{0, 7, 0, 5, 5, 2}));
}

TEST_F(ClassifyIndexTest, NewPathsGrowTheSchemeFileOnlyWhenTheyAddClasses) {
  CreateTable();
  AddClasses({u"A/C", u"R/S/U/V"});
  EXPECT_EQ(Index()->GetRowNode(0), 6);
  EXPECT_EQ(Index()->GetRowNode(1), 8);
  FlushAndCheck();
  CClassifyScheme reloaded;
  ASSERT_TRUE(reloaded.Load(u"/db/c_pmwt.xml", u"PMWT"));
  EXPECT_EQ(reloaded.FindNodeByPath(u"A/C"), 6);
  EXPECT_EQ(reloaded.FindNodeByPath(u"S/U/V"), 8);

  // Rows of known classes change the stream but leave the scheme file alone.
  m_fs.PutFile(kSchemeFile, "not rewritten");
  AddClasses({u"A/C", u""});
  FlushAndCheck();
  EXPECT_EQ(m_fs.GetFile(kSchemeFile), "not rewritten");
  EXPECT_EQ(StreamNodes(), (std::vector<int32_t>{6, 8, 6, 7}));
}

TEST_F(ClassifyIndexTest, PathsPastTheAddBudgetAreFiledUnclassified) {
  CreateTable();
  Scheme()->SetAddBudget(1);
  AddClasses({u"A/C", u"A/D"});
  EXPECT_EQ(Index()->GetRowNode(0), 6);
  EXPECT_EQ(Index()->GetRowNode(1), 7);
  FlushAndCheck();
}

TEST_F(ClassifyIndexTest, FailedSchemeSaveFailsTheFlushAndTheNextFlushWritesAll) {
  CreateTable();
  FlushAndCheck();
  AddClasses({u"A/C"});
  m_fs.FailCall(FsCall::kRename, 1);
  EXPECT_EQ(m_table->Flush(), 0);
  EXPECT_EQ(m_fs.GetFile(kSchemeFile), UnicodeFileBytes(kSmallScheme));
  EXPECT_TRUE(StreamNodes().empty());

  m_fs.ClearFaults();
  FlushAndCheck();
  EXPECT_EQ(StreamNodes(), (std::vector<int32_t>{6}));
  CClassifyScheme reloaded;
  ASSERT_TRUE(reloaded.Load(u"/db/c_pmwt.xml", u"PMWT"));
  EXPECT_EQ(reloaded.FindNodeByPath(u"A/C"), 6);
}

// Rows 0..6 filed under B(3), A(2), T(5), S(4), unclassified (7, no node), deleted (0), the
// root R(1) itself.
class ClassifyFilterTest : public ClassifyIndexTest {
 protected:
  void SetUp() override {
    ClassifyIndexTest::SetUp();
    CreateTable();
    AddClasses({u"A/B", u"A", u"S/T", u"S", u"", u"S", u"R"});
    ASSERT_EQ(m_table->DeleteRecord(5), 1);
  }
  void TearDown() override {
    FlushAndCheck();
    ClassifyIndexTest::TearDown();
  }
};

struct FilterCase {
  std::vector<int32_t> nodes;
  std::vector<int32_t> byTree;
  std::vector<int32_t> byNode;
};

TEST_F(ClassifyFilterTest, RowFiltersKeepTheRowsUnderTheNodesInTheirOrder) {
  // Every row, and numbers that name none.
  const std::vector<int32_t> all = {6, 5, 4, 3, 2, 1, 0, -1, 7, 100};
  const FilterCase cases[] = {
      {{}, all, all},
      {{0}, all, {5}},                 // id 0 is the deleted rows' entry
      {{1}, all, {6}},                 // the root
      {{2}, {1, 0}, {1}},              // A's subtree; by node A alone
      {{2, 4}, {3, 2, 1, 0}, {3, 1}},  // two siblings' subtrees
      {{3}, {0}, {0}},
      {{7}, {}, {}},  // the unclassified id has no node: above the highest id
      {{-3, 99}, {}, {}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.nodes));
    CIntArray rows(all);
    EXPECT_TRUE(m_table->FilterRowsByClassTree(kColumn, &rows, CIntArray(c.nodes)));
    EXPECT_EQ(std::vector<int32_t>(rows.begin(), rows.end()), c.byTree);
    rows.AssignVector(all);
    EXPECT_TRUE(m_table->FilterRowsByClassNode(kColumn, &rows, CIntArray(c.nodes)));
    EXPECT_EQ(std::vector<int32_t>(rows.begin(), rows.end()), c.byNode);
  }
}

TEST_F(ClassifyFilterTest, MaskFilterClearsLiveRowsOutsideTheTreeAndLeavesTheRest) {
  std::unique_ptr<CBitSet> mask = m_table->NewRowMask();
  EXPECT_TRUE(m_table->FilterRowMaskByClassTree(kColumn, mask.get(), CIntArray({1})));
  EXPECT_EQ(mask->GetData()[0], 0xFB);  // the root keeps every live row; row 5 was never set

  EXPECT_TRUE(m_table->FilterRowMaskByClassTree(kColumn, mask.get(), CIntArray({4})));
  // Rows 2 (T) and 3 (S) stay; bit 7, past the rows, stays as the table set it.
  EXPECT_EQ(mask->GetData()[0], 0x31);
  EXPECT_EQ(mask->GetBitCount(), 7);
}

// The mask filter goes through per-class row lists: over whole bytes, a byte with no live row
// and a last byte shared with bits past the rows it keeps what the row filter keeps, also after
// rows were added, deleted and re-filed since the lists were made.
TEST_F(ClassifyIndexTest, MaskFilterAgreesWithTheRowFilterBeforeAndAfterChanges) {
  CreateTable();
  const char16_t* const classes[] = {u"A/B", u"A", u"S/T", u"S", u""};
  std::vector<const char16_t*> paths;
  for (int row = 0; row < 21; ++row) paths.push_back(classes[(row * 3) % 5]);
  AddClasses(paths);
  for (int row = 8; row < 16; ++row) ASSERT_EQ(m_table->DeleteRecord(row), 1);  // byte 1: no live row
  ASSERT_EQ(m_table->DeleteRecord(19), 1);
  const auto expectAgreement = [&]() {
    const int rowCount = m_table->GetRowCount();
    for (const std::vector<int32_t>& nodes : {std::vector<int32_t>{2}, {4}, {3, 5}, {7}}) {
      SCOPED_TRACE(testing::PrintToString(nodes) + " over " + std::to_string(rowCount) + " rows");
      CIntArray rows = m_table->GetLiveRows();
      ASSERT_TRUE(m_table->FilterRowsByClassTree(kColumn, &rows, CIntArray(nodes)));
      std::unique_ptr<CBitSet> mask = m_table->NewRowMask();
      ASSERT_TRUE(m_table->FilterRowMaskByClassTree(kColumn, mask.get(), CIntArray(nodes)));
      std::vector<int32_t> fromMask;
      for (int row = 0; row < rowCount; ++row) {
        if (mask->GetData()[row / 8] & (0x80 >> (row % 8))) fromMask.push_back(row);
      }
      EXPECT_EQ(fromMask, std::vector<int32_t>(rows.begin(), rows.end()));
      const int spare = 8 - rowCount % 8;
      EXPECT_EQ(mask->GetData()[rowCount / 8] & ((1 << spare) - 1), (1 << spare) - 1) << "bits past the rows stay set";
    }
  };
  expectAgreement();
  AddClasses({u"A/B", u"S"});
  ASSERT_EQ(m_table->DeleteRecord(0), 1);
  ASSERT_EQ(m_table->SetValue(3, 1, Text(u"A/B")), 1);
  expectAgreement();
  FlushAndCheck();
}

// The mask filter's word-at-a-time pass and its kept scratch against a bit-by-bit reference
// (a bit stays when it was set and the row filter keeps its row; bits from the end of the shorter
// of mask and entries on stay as they were): random masks of every size around a byte and a
// word, shorter and longer than the rows, filtered again and again as the table grows.
TEST_F(ClassifyIndexTest, MaskFilterMatchesTheBitByBitReferenceOverRandomMasks) {
  CreateTable();
  std::mt19937 random(20261220);
  const char16_t* const classes[] = {u"A/B", u"A", u"S/T", u"S", u"", nullptr};
  const std::vector<int32_t> nodeSets[] = {{2}, {3}, {4}, {5}, {2, 4}, {3, 5}, {7}, {99}, {0, 3}};
  for (const int rowCount : {1, 7, 8, 9, 63, 64, 65, 72, 129, 200}) {
    std::vector<const char16_t*> paths;
    while (m_table->GetRowCount() + static_cast<int>(paths.size()) < rowCount) paths.push_back(classes[random() % 6]);
    AddClasses(paths);
    if (const int row = static_cast<int>(random() % rowCount); m_table->IsLiveRow(row)) {
      ASSERT_EQ(m_table->DeleteRecord(row), 1);
    }
    CIntArray everyRow;
    for (int row = 0; row < rowCount; ++row) everyRow.Add(row);
    for (const int bitCount : {rowCount - 1, rowCount, rowCount + 1, rowCount + 70}) {
      for (const std::vector<int32_t>& nodes : nodeSets) {
        SCOPED_TRACE(testing::PrintToString(nodes) + " " + std::to_string(bitCount) + " bits over " +
                     std::to_string(rowCount) + " rows");
        CIntArray kept = everyRow;
        ASSERT_TRUE(m_table->FilterRowsByClassTree(kColumn, &kept, CIntArray(nodes)));
        std::vector<bool> keeps(static_cast<size_t>(rowCount), false);
        for (const int32_t row : kept) keeps[static_cast<size_t>(row)] = true;

        const int byteCount = (bitCount + 7) / 8 + static_cast<int>(random() % 3);
        const std::unique_ptr<CBitSet> mask = CBitSet::Create(byteCount, bitCount);
        for (int at = 0; at < byteCount; ++at) mask->GetData()[at] = static_cast<BYTE>(random());
        std::vector<BYTE> expected(mask->GetData(), mask->GetData() + byteCount);
        for (int row = 0; row < std::min(rowCount, bitCount); ++row) {
          if (!keeps[static_cast<size_t>(row)]) expected[row / 8] &= static_cast<BYTE>(~(0x80 >> (row % 8)));
        }
        ASSERT_TRUE(m_table->FilterRowMaskByClassTree(kColumn, mask.get(), CIntArray(nodes)));
        ASSERT_EQ(std::vector<BYTE>(mask->GetData(), mask->GetData() + byteCount), expected);
      }
    }
  }
  FlushAndCheck();
}

TEST_F(ClassifyFilterTest, HitFilterMarksTheRootsSubtreeOnly) {
  const std::vector<CHitPair> hits = {{0, 10}, {4, 11}, {2, 12}, {1, 13}, {6, 14}, {5, 15}, {9, 16}, {-1, 17}};
  std::vector<CHitPair> pairs = hits;
  EXPECT_TRUE(m_table->FilterHitsByClassTree(kColumn, &pairs, CIntArray()));
  EXPECT_EQ(pairs, hits);
  // Unlike the row filters, the root is a mask of ids 1..highest: unclassified and deleted
  // rows' hits go.
  EXPECT_TRUE(m_table->FilterHitsByClassTree(kColumn, &pairs, CIntArray({1})));
  EXPECT_EQ(pairs, (std::vector<CHitPair>{{0, 10}, {2, 12}, {1, 13}, {6, 14}}));
  EXPECT_TRUE(m_table->FilterHitsByClassTree(kColumn, &pairs, CIntArray({2})));
  EXPECT_EQ(pairs, (std::vector<CHitPair>{{0, 10}, {1, 13}}));
}

TEST_F(ClassifyFilterTest, CountsPerNodeSkipRowsWithoutAnEntryAndIdsOutsideTheScheme) {
  // Row 0 at B(3), row 3 twice at S(4), row 2 at T(5); row 4's unclassified id 7 is past the
  // highest id 5.
  const CIntArray counts = m_table->CountRowsByClass(kColumn, CIntArray({2, 3, 3, 0, 4, -1, 50}));
  EXPECT_EQ(std::vector<int32_t>(counts.begin(), counts.end()), (std::vector<int32_t>{0, 0, 0, 1, 2, 1}));

  const std::vector<CHitCount> hits =
      m_table->CountHitsByClass(kColumn, {{3, 5}, {3, 7}, {2, 1}, {4, 9}, {50, 9}, {5, 2}, {2, 0x7FFFFFFF}});
  EXPECT_EQ(hits, (std::vector<CHitCount>{{1, 2}, {0, 0}, {0, 0}, {0, 0}, {2, 12}, {2, INT32_MIN}}));
}

TEST_F(ClassifyFilterTest, ColumnsWithoutClassificationAnswerNothing) {
  CIntArray rows({0, 1});
  EXPECT_FALSE(m_table->FilterRowsByClassTree(u"n", &rows, CIntArray({2})));
  EXPECT_FALSE(m_table->FilterRowsByClassNode(u"none", &rows, CIntArray({2})));
  EXPECT_EQ(rows.GetCount(), 2);
  EXPECT_TRUE(m_table->CountRowsByClass(u"n", rows).IsEmpty());
  EXPECT_TRUE(m_table->SearchColumn(1, Text(u"A")).IsEmpty());
}

TEST_F(ClassifyIndexTest, ThreeThreeFiveCountTwoAtThreeAndOneAtFive) {
  CreateTable();
  AddClasses({u"A/B", u"A/B", u"S/T"});
  const CIntArray counts = m_table->CountRowsByClass(kColumn, m_table->GetLiveRows());
  ASSERT_EQ(counts.GetCount(), 6);
  EXPECT_EQ(counts[3], 2);
  EXPECT_EQ(counts[5], 1);
  FlushAndCheck();
}

// Rows filed under a few classes of large ids: counts have one entry per class, at its slot,
// and the filters find the rows of a subtree.
TEST_F(ClassifyIndexTest, ClassesOfLargeIdsCountAndFilterInListsOfTheirSize) {
  m_fs.PutFile(kSchemeFile, UnicodeFileBytes(u"<classify unclassify='1'><item name='R' ID='1'>"
                                             u"<item name='A' ID='8000000'><item name='B' ID='9000000'/></item>"
                                             u"</item></classify>"));
  CreateTable();
  AddClasses({u"A/B", u"A", u"A/B", u""});
  const CClassifyScheme* scheme = Scheme();
  const CIntArray counts = m_table->CountRowsByClass(kColumn, m_table->GetLiveRows());
  ASSERT_EQ(counts.GetCount(), 3);
  EXPECT_EQ(counts[scheme->SlotOf(9000000)], 2);
  EXPECT_EQ(counts[scheme->SlotOf(8000000)], 1);
  EXPECT_EQ(counts[scheme->SlotOf(1)], 1);
  EXPECT_EQ(m_table->CountHitsByClass(kColumn, {{0, 4}, {2, 5}}).size(), 3u);

  const std::unique_ptr<CBitSet> mask = m_table->NewRowMask();
  ASSERT_TRUE(m_table->FilterRowMaskByClassTree(kColumn, mask.get(), CIntArray({8000000})));
  CIntArray rows({0, 1, 2, 3});
  ASSERT_TRUE(m_table->FilterRowsByClassNode(kColumn, &rows, CIntArray({9000000})));
  EXPECT_EQ(std::vector<int32_t>(rows.begin(), rows.end()), (std::vector<int32_t>{0, 2}));
  std::vector<int> kept;
  for (int row = mask->NextSet(0); row < mask->GetBitCount(); row = mask->NextSet(row + 1)) kept.push_back(row);
  EXPECT_EQ(kept, (std::vector<int>{0, 1, 2}));
  FlushAndCheck();
}

// With a root of id 0 that is also the unclassified id, unclassified rows share the deleted
// rows' entry: the single-root filter keeps them, a filter of several nodes (root included)
// drops them, and counts put them at 0.
TEST_F(ClassifyIndexTest, RootIdZeroKeepsUnclassifiedRowsOnlyForTheRootAlone) {
  m_fs.PutFile(kSchemeFile, UnicodeFileBytes(u"<classify unclassify='0'><item name='R' ID='0'>"
                                             u"<item name='A' ID='1'/><item name='B' ID='2'/></item></classify>"));
  CreateTable();
  AddClasses({u"", u"A", u"B"});
  for (const std::vector<int32_t>& nodes : {std::vector<int32_t>{0}, std::vector<int32_t>{-1}}) {
    CIntArray rows({0, 1, 2});
    ASSERT_TRUE(m_table->FilterRowsByClassTree(kColumn, &rows, CIntArray(nodes)));
    EXPECT_EQ(rows.GetCount(), 3);
  }
  CIntArray rows({0, 1, 2});
  ASSERT_TRUE(m_table->FilterRowsByClassTree(kColumn, &rows, CIntArray({0, 2})));
  EXPECT_EQ(std::vector<int32_t>(rows.begin(), rows.end()), (std::vector<int32_t>{1, 2}));
  const CIntArray counts = m_table->CountRowsByClass(kColumn, m_table->GetLiveRows());
  EXPECT_EQ(std::vector<int32_t>(counts.begin(), counts.end()), (std::vector<int32_t>{1, 1, 1}));
  FlushAndCheck();
}

// The stream after the golden scenario's rows of "chapters" (storage/tables/testdata/README.md),
// over its scheme.
TEST_F(ClassifyIndexTest, MatchesTheGoldenStream) {
  constexpr std::u16string_view kGoldenScheme =
      u"<classify unclassify='8'><item name='中國古籍' ID='1'  >\r\n<item name='經部' ID='2'  >\r\n"
      u"<item name='易類' ID='3'  />\r\n<item name='書類' ID='4'  />\r\n</item><item name='史部' ID='5'  >\r\n"
      u"<item name='紀傳&amp;&lt;正史&gt;' ID='6'  />\r\n<item name='別史&apos;雜史&quot;' ID='7'  />\r\n"
      u"</item><item name='未分類' ID='8'  />\r\n</item></classify>";
  m_fs.PutFile(kSchemeFile, UnicodeFileBytes(kGoldenScheme));
  CreateTable();
  AddClasses({u"經部/易類", u"", u"史部", u"經部-書類", u"中國古籍／史部\\紀傳&<正史>"});
  ASSERT_EQ(m_table->DeleteRecord(2), 1);
  FlushAndCheck();
  const std::vector<uint8_t> stream = Item(kIndexStream);
  EXPECT_EQ(HexDump(BytesText(stream)), ReadGoldenText("classify_index.hexdump", "storage/tables/testdata"));
  EXPECT_EQ(m_fs.GetFile(kSchemeFile), UnicodeFileBytes(kGoldenScheme));
}

struct DamageCase {
  const char* name;
  std::function<void(std::vector<uint8_t>*)> damage;
};

TEST_F(ClassifyIndexTest, DamagedStreamRefusesTheTableAndWritesNothing) {
  const DamageCase cases[] = {
      {"count above the rows", [](std::vector<uint8_t>* b) { StoreLE32(b->data(), 3); }},
      {"count below the rows", [](std::vector<uint8_t>* b) { StoreLE32(b->data(), 1); }},
      {"negative count", [](std::vector<uint8_t>* b) { StoreLE32(b->data(), 0xFFFFFFFF); }},
      {"one byte short", [](std::vector<uint8_t>* b) { b->pop_back(); }},
      {"one byte long", [](std::vector<uint8_t>* b) { b->push_back(0); }},
      {"header only", [](std::vector<uint8_t>* b) { b->resize(36); }},
      {"short of the header", [](std::vector<uint8_t>* b) { b->resize(35); }},
      {"other tag", [](std::vector<uint8_t>* b) { (*b)[4] ^= 1; }},
  };
  CreateTable();
  AddClasses({u"A/B", u"S"});
  FlushAndCheck();
  const std::vector<uint8_t> good = Item(kIndexStream);
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    m_table.reset();
    std::vector<uint8_t> bytes = good;
    c.damage(&bytes);
    PutItem(kIndexStream, bytes);
    const size_t logged = Logged().size();
    CStoreTable table;
    EXPECT_EQ(table.Open(m_store.get(), m_root), 0);
    const std::string entries = Logged().substr(logged);
    EXPECT_NE(entries.find(CString(u"表的索引数据不正确--classify_PMWT").ToUtf8()), std::string::npos) << entries;
    EXPECT_NE(entries.find(CString(u"表的索引不正确--").ToUtf8()), std::string::npos) << entries;
    EXPECT_EQ(Item(kIndexStream), bytes);
  }
  PutItem(kIndexStream, good);
  Reopen();
}

TEST_F(ClassifyIndexTest, UnreadableNodeIdsFailTheirFirstUseAndTheTableWritesNothing) {
  CreateTable();
  AddClasses({u"A/B", u"S"});
  FlushAndCheck();
  m_table.reset();
  const std::vector<uint8_t> stored = Item(kIndexStream);
  CWatchedItemStore watched(m_store.get());
  CStoreTable table;
  ASSERT_EQ(table.Open(&watched, m_root), 1);
  // The open read only the header: the node ids are read now, and cannot be.
  watched.failingReads = {m_store->IdOfName(kIndexStream)};
  EXPECT_FALSE(WasLogged(u"表的索引数据不正确--classify_PMWT"));
  // Nothing is kept rather than everything, and the later uses fail without a second report.
  CIntArray rows({0, 1});
  EXPECT_FALSE(table.FilterRowsByClassTree(kColumn, &rows, CIntArray({2})));
  EXPECT_TRUE(rows.IsEmpty());
  watched.failingReads.clear();
  std::unique_ptr<CBitSet> mask = table.NewRowMask();
  EXPECT_FALSE(table.FilterRowMaskByClassTree(kColumn, mask.get(), CIntArray({2})));
  EXPECT_EQ(mask->GetData()[0] & 0xC0, 0) << "both rows dropped";
  EXPECT_TRUE(table.CountRowsByClass(kColumn, table.GetLiveRows()).IsEmpty());
  EXPECT_EQ(AddRow(&table, {CVariant::I4(0), Text(u"S")}), -1);
  EXPECT_EQ(table.Flush(), 0);
  const std::string logged = Logged();
  const std::string report = CString(u"表的索引数据不正确--classify_PMWT").ToUtf8();
  EXPECT_EQ(logged.find(report), logged.rfind(report)) << logged;
  watched.writes.clear();
  EXPECT_EQ(table.Close(), 0);
  EXPECT_TRUE(watched.writes.empty());
  EXPECT_EQ(Item(kIndexStream), stored);
}

TEST_F(ClassifyIndexTest, UnregisteredSchemeRefusesTheTable) {
  CreateTable();
  AddClasses({u"A/B"});
  FlushAndCheck();
  m_table.reset();
  CClassifySchemeRegistry::ReleaseInstance();
  CStoreTable table;
  EXPECT_EQ(table.Open(m_store.get(), m_root), 0);
  EXPECT_TRUE(WasLogged(u"表的分类方案不存在--classify_PMWT")) << Logged();
  EXPECT_FALSE(WasLogged(u"表的索引数据不正确"));

  RegisterScheme();
  Reopen();
}

}  // namespace
}  // namespace orvi::test
