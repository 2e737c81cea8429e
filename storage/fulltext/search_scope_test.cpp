#include "storage/fulltext/search_scope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/fulltext/memory_term_source_for_tests.h"
#include "storage/fulltext/query_parser.h"
#include "storage/fulltext/string_expr.h"

namespace {

using Documents = std::vector<std::u16string>;

TEST(TagRangeScopeTest, MatchTypesAgainstAnElementAtTenToFourteen) {
  // Nine characters at 1-9, then the element's five at 10-14: start mark 10, end mark 15.
  CMemoryTermSource source({u"xxxxxxxxx<e>yyyyy</e>zz"});
  struct ScopeCase {
    int32_t first;
    int32_t last;
    bool passes[4];  // types 1 to 4
  };
  const std::vector<ScopeCase> cases = {
      {11, 12, {true, false, false, false}}, {10, 12, {true, true, false, false}},
      {12, 14, {true, false, true, false}},  {10, 14, {true, true, true, true}},
      {8, 12, {false, false, false, false}}, {12, 16, {false, false, false, false}},
      {8, 14, {false, false, true, false}},   // type 3 looks at the end only
      {10, 16, {false, true, false, false}},  // type 2 at the start only
  };
  for (const ScopeCase& c : cases) {
    for (int type = 1; type <= 4; ++type) {
      CTagRangeScope scope(u"e", type);  // a fresh scope: its cursors only move forward
      scope.Prepare(&source);
      EXPECT_EQ(scope.Test(c.first, c.last), c.passes[type - 1])
          << "[" << c.first << "," << c.last << "] type " << type;
    }
  }
  CTagRangeScope anyType(u"e", 9);
  anyType.Prepare(&source);
  EXPECT_TRUE(anyType.Test(1, 2));
  // The same match asked twice gives the same answer.
  CTagRangeScope twice(u"e", 2);
  twice.Prepare(&source);
  EXPECT_TRUE(twice.Test(10, 12));
  EXPECT_TRUE(twice.Test(10, 12));
}

std::vector<int> FoundDocuments(std::u16string_view query, const Documents& documents,
                                CCharVariantMap* variants = nullptr) {
  CMemoryTermSource source(documents, 0, variants);
  const auto root = ParseQuery(query, &source, PunctuationMode::kKeep);
  EXPECT_TRUE(root) << CString(query);
  std::vector<int> found;
  for (int d = root->NextDocument(-1); d <= source.GetLastDocument(); d = root->NextDocument(d)) found.push_back(d);
  return found;
}

TEST(TagRangeScopeTest, FieldsOverDocuments) {
  const Documents documents = {u"<k>A</k>B", u"A<k>B</k>"};
  EXPECT_EQ(FoundDocuments(u"A≮field=k≯", documents), (std::vector<int>{0}));
  // The closing element of the last document ends right before the position limit.
  EXPECT_EQ(FoundDocuments(u"B≮field=k≯", documents), (std::vector<int>{1}));
  EXPECT_EQ(FoundDocuments(u"B≮field=k,3≯", documents), (std::vector<int>{1}));
  // An and finds the document first and counts it after: the string's scope sees the same
  // match twice.
  CMemoryTermSource source({u"x", u"<k>AB</k>"});
  const auto counted = ParseQuery(u"A≮field=k,2≯+B", &source, PunctuationMode::kKeep);
  EXPECT_EQ(counted->NextDocumentCount(-1), (CDocumentCount{1, 2}));
  // A tag the index never saw keeps its scope, and nothing passes it.
  EXPECT_EQ(FoundDocuments(u"A≮field=never≯", documents), std::vector<int>{});
}

TEST(SearchScopeTest, AnEmptyCompositeIsDroppedOrPassesEverything) {
  EXPECT_EQ(MakeOptionScope({{QueryOptionKind::kFuzzy, 1, u""}}), nullptr);
  EXPECT_NE(MakeOptionScope({{QueryOptionKind::kVersion, 0, u"v"}}), nullptr);
  CSearchScope empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(empty.Test(1, 100));
}

// Outside the block: A and Z. In the block: the base reading L, the reading E of "ed1".
// A second block has the base reading M and only a reading F of "ed2".
const Documents kVersionDocuments = {
    u"A<orvi.versions><version.lem>L</version.lem><ed1>E</ed1></orvi.versions>Z"
    u"<orvi.versions><version.lem>M</version.lem><ed2>F</ed2></orvi.versions>",
};

std::u16string Passing(std::u16string_view option, const Documents& documents) {
  std::u16string passing;
  for (char16_t c : std::u16string_view(u"ALEZMF")) {
    if (!FoundDocuments(std::u16string(1, c) + std::u16string(option), documents).empty()) passing += c;
  }
  return passing;
}

TEST(VersionScopeTest, ReadingsOfTheChosenVersion) {
  // In the first block ed1 has its own reading; the second block's base reading stands for it.
  EXPECT_EQ(Passing(u"≮version=ed1≯", kVersionDocuments), u"AEZM");
  EXPECT_EQ(Passing(u"≮version=ed2≯", kVersionDocuments), u"ALZF");
  EXPECT_EQ(Passing(u"≮version=version.lem≯", kVersionDocuments), u"ALZM");
  EXPECT_EQ(Passing(u"", kVersionDocuments), u"ALEZMF");
  // Without blocks of readings the version restricts nothing.
  EXPECT_EQ(Passing(u"≮version=ed1≯", {u"LA<ed1>E</ed1>"}), u"ALE");
}

TEST(VersionScopeTest, CollectsTheMarksOfEveryKeptSubScope) {
  CMemoryTermSource source(kVersionDocuments);
  const auto root = ParseQuery(u"E≮version=ed1≯", &source, PunctuationMode::kKeep);
  ASSERT_TRUE(root);
  std::vector<int32_t> expected;
  for (const char16_t* tag : {u"orvi.versions", u"/orvi.versions", u"version.lem", u"/version.lem", u"ed1", u"/ed1"}) {
    expected.push_back(-source.GetStringId(tag));
  }
  // The segment's scope, then the string's.
  std::vector<int32_t> twice = expected;
  twice.insert(twice.end(), expected.begin(), expected.end());
  EXPECT_EQ(root->CollectTagCodes(), twice);
}

class VariantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A has the variants B and C under relation 4096; D has E under relation 1 only.
    const std::vector<BYTE> table = EncodeCharVariantTable({{'A', 'B', 4096}, {'A', 'C', 4096}, {'D', 'E', 1}});
    m_variants.LoadBytes(table.data(), table.size());
  }

  CString BoundDump(std::u16string_view query, const Documents& documents) {
    CMemoryTermSource source(documents, 0, &m_variants);
    const auto root = ParseQuery(query, &source, PunctuationMode::kKeep);
    return root ? root->Describe() : CString(u"none");
  }

  CCharVariantFile m_variants;
};

TEST_F(VariantTest, PresentVariantsDecideTheNode) {
  // Two or more present: a variant node over every listed code.
  EXPECT_EQ(BoundDump(u"xA", {u"xB", u"xC"}), u"x[A|B|C]");
  EXPECT_EQ(FoundDocuments(u"xA", {u"xB", u"xC", u"xD", u"xA"}, &m_variants), (std::vector<int>{0, 1, 3}));
  // Exactly one present, another than the query's: the code is swapped.
  EXPECT_EQ(BoundDump(u"xA", {u"xB"}), u"xB");
  EXPECT_EQ(FoundDocuments(u"A", {u"y", u"B"}, &m_variants), (std::vector<int>{1}));
  // Only the query's own character, or none: unchanged.
  EXPECT_EQ(BoundDump(u"xA", {u"xA"}), u"xA");
  EXPECT_EQ(BoundDump(u"xA", {u"y"}), u"xA");
}

TEST_F(VariantTest, TheMaskSelectsRelationsAndZeroMeansTheDefault) {
  const Documents documents = {u"E", u"D"};
  EXPECT_EQ(FoundDocuments(u"D", documents, &m_variants), (std::vector<int>{1}));
  EXPECT_EQ(FoundDocuments(u"D≮variant=1≯", documents, &m_variants), (std::vector<int>{0, 1}));
  EXPECT_EQ(FoundDocuments(u"D≮variant=0≯", documents, &m_variants), (std::vector<int>{1}));
  EXPECT_EQ(FoundDocuments(u"A≮variant=1≯", {u"B", u"C"}, &m_variants), std::vector<int>{});
  EXPECT_EQ(FoundDocuments(u"A≮variant=0≯", {u"B", u"C"}, &m_variants), (std::vector<int>{0, 1}));
}

}  // namespace
