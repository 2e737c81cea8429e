/*
 * Runs schemes through loading, look-up and growth on files in the in-memory file system, judging
 * them by their XML text, the error log and the ids they answer with. Many cases start from one
 * small tree, loaded afresh so that no state passes between schemes; its twin with a root of id 0
 * covers the places where 0 is both an id and the sign for the whole tree. The order of calls
 * within a test often matters, because additions take the next free id and look-ups keep their
 * last answer.
 */
#include "storage/tables/classify_scheme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf.h"
#include "storage/tables/classify_scheme_fixture_for_tests.h"

namespace orvi::test {
namespace {

// The same small tree with the root's id 0.
constexpr std::u16string_view kSmallSchemeRootZero =
    u"<classify unclassify='7'><item name='R' ID='0'><item name='A' ID='2'><item name='B' ID='3'/></item>"
    u"<item name='S' ID='4'><item name='T' ID='5'/></item></item></classify>";

// Takes the index in the mask for the id, which holds only for schemes with dense ids; where slots
// are ranks, the index must go through GetSlots().IdAt instead.
std::vector<int> MarkedIds(const std::vector<uint8_t>& mask) {
  std::vector<int> ids;
  for (size_t id = 0; id < mask.size(); ++id) {
    if (mask[id] != 0) ids.push_back(static_cast<int>(id));
  }
  return ids;
}

using ClassifySchemeLoad = WithSchemeFiles;

TEST_F(ClassifySchemeLoad, TheRealShapedFileLoadsTheSameFromUtf16AndUtf8) {
  const std::string utf16 = PmwtFixtureBytes();
  ASSERT_GT(utf16.size(), 2u);
  // Steps over the two bytes of the byte-order mark and halves the rest to count UTF-16 units. The
  // cast reads the units in the host's byte order, so it needs a little-endian host to match the
  // file.
  const std::u16string text(reinterpret_cast<const char16_t*>(utf16.data() + 2), (utf16.size() - 2) / 2);
  m_fs.PutFile("/store/c_pmwt.xml", utf16);
  // Made from the text after the mark, so this copy has no byte-order mark and the parser must
  // recognise UTF-8 without one.
  m_fs.PutFile("/store/utf8.xml", Utf16ToUtf8(text));
  for (const char16_t* path : {u"/store/c_pmwt.xml", u"/store/utf8.xml"}) {
    CClassifyScheme scheme;
    ASSERT_TRUE(scheme.Load(path, u"PMWT")) << CString(path);
    EXPECT_EQ(scheme.GetName(), u"PMWT");
    EXPECT_EQ(scheme.GetFilePath(), path);
    EXPECT_EQ(scheme.GetUnclassifiedId(), 9);
    EXPECT_EQ(scheme.GetRootId(), 1);
    EXPECT_EQ(scheme.GetHighestId(), 38);
    EXPECT_EQ(scheme.GetNodeName(9), u"未分類");
    EXPECT_EQ(scheme.GetNodePath(34), u"史部\\地理類\\都會郡縣之屬");
    EXPECT_EQ(scheme.GetNode(7), nullptr);  // a gap in the ids
    EXPECT_EQ(scheme.GetNode(35)->GetParentId(), 22);
    EXPECT_FALSE(scheme.IsDirty());
    // The fixture is in the form the scheme writes, so it comes back unit for unit.
    EXPECT_EQ(scheme.ToXml().str(), text);
  }
  EXPECT_EQ(Logged(), "");
}

// An element that is passed over takes its id with it: 6, 7 and 8 all appear in the file, yet the
// highest id is 2. The item inside the note has both attributes but is no direct child of an item,
// so A stays without children.
TEST_F(ClassifySchemeLoad, OnlyItemsWithANameAndAnIdAreClasses) {
  CClassifyScheme scheme;
  LoadScheme(&scheme,
             u"<top><x unclassify='12'/><classify unclassify='5'>"
             u"<item name='R' ID='1'>"
             u"<item name='no id'/><item ID='6'/><other name='other' ID='7'/>"
             u"<item name='A' ID='2'><note><item name='inside a note' ID='8'/></note></item>"
             u"</item></classify></top>");
  EXPECT_EQ(scheme.GetUnclassifiedId(), 12);  // the first element with the attribute
  EXPECT_EQ(scheme.GetHighestId(), 2);
  ASSERT_EQ(scheme.GetRoot()->GetChildren().size(), 1u);
  EXPECT_EQ(scheme.GetRoot()->GetChildren()[0]->GetName(), u"A");
  EXPECT_TRUE(scheme.GetRoot()->GetChildren()[0]->GetChildren().empty());

  CClassifyScheme noUnclassified;
  LoadScheme(&noUnclassified, u"<classify><item name='R' ID='1'/></classify>");
  EXPECT_EQ(noUnclassified.GetUnclassifiedId(), 0);
}

// Each case first loads a good scheme and then a bad file over it, so a Load that changed members
// before it had accepted the whole file would show up in the text, name, path or look-up.
TEST_F(ClassifySchemeLoad, RefusedFilesLeaveTheSchemeAsItWas) {
  const struct {
    const char* what;
    std::u16string_view text;  // empty: no file
  } cases[] = {
      {"missing file", u""},
      {"not well-formed", u"<classify><item name='R' ID='1'></classify>"},
      {"no classify item", u"<classify unclassify='1'><class name='R' ID='1'/></classify>"},
      {"child id 0", u"<classify><item name='R' ID='1'><item name='A' ID='0'/></item></classify>"},
      {"negative child id", u"<classify><item name='R' ID='1'><item name='A' ID='-3'/></item></classify>"},
      {"negative root id", u"<classify><item name='R' ID='-1'/></classify>"},
      {"id past the bound", u"<classify><item name='R' ID='1'><item name='A' ID='10000001'/></item></classify>"},
      {"id beyond int32", u"<classify><item name='R' ID='1'><item name='A' ID='99999999999'/></item></classify>"},
      {"repeated id",
       u"<classify><item name='R' ID='1'><item name='A' ID='2'/><item name='B' ID='2'/></item>"
       u"</classify>"},
      {"child repeats the root", u"<classify><item name='R' ID='4'><item name='A' ID='4'/></item></classify>"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CClassifyScheme scheme;
    LoadScheme(&scheme, kSmallScheme);
    const CString before = scheme.ToXml();
    // A path of its own for each case keeps a message logged for an earlier case from satisfying
    // the log search of a later one, as the log runs on through the loop.
    const CString path = FormatText(u"/store/bad%d.xml", ++index);
    if (!c.text.empty()) PutScheme(c.text, path);
    EXPECT_FALSE(scheme.Load(path, u"other"));
    EXPECT_EQ(scheme.ToXml(), before);
    EXPECT_EQ(scheme.GetName(), u"PMWT");
    EXPECT_EQ(scheme.GetFilePath(), CString(kPath));
    // The look-up goes through the tree and not just the stored text, so it shows that the old
    // nodes still answer.
    EXPECT_EQ(scheme.FindNodeByPath(u"A/B"), 3);
    // A missing file is refused without a message; a file that exists but is refused must leave
    // its path in the log.
    const bool logged = Logged().find("分类方案不正确--" + path.ToUtf8()) != std::string::npos;
    EXPECT_EQ(logged, !c.text.empty()) << Logged();
  }
}

// The hyphen is a path separator, so the path 甲-乙 is split into 甲 and 乙 and cannot reach the class
// of that whole name. The class is still loaded; only the log tells of it.
TEST_F(ClassifySchemeLoad, NamesThatHoldASeparatorAreLogged) {
  CClassifyScheme scheme;
  LoadScheme(&scheme,
             u"<classify><item name='R' ID='1'><item name='甲-乙' ID='2'/><item name='丙' ID='3'/></item>"
             u"</classify>");
  EXPECT_NE(Logged().find("分类名称含有分隔符--甲-乙"), std::string::npos) << Logged();
  EXPECT_EQ(Logged().find("丙"), std::string::npos);
  EXPECT_EQ(scheme.FindNodeByPath(u"甲-乙"), kNoClassifyNode);
}

using ClassifySchemeLookup = WithSchemeFiles;

// Look-up starts at the top and does not search deeper levels, so "B" and "T" alone fail. Just one
// leading root name is dropped: "R/R/A" becomes "R/A", and no class R lies below the root. The
// empty path gives the unclassified id 7 although no node has it.
TEST_F(ClassifySchemeLookup, PathsFindTheirClassWithEitherRootId) {
  const struct {
    std::u16string_view path;
    int32_t id;
  } cases[] = {
      {u"A/B", 3},    {u"A\\B", 3},   {u"A-B", 3}, {u"A\uFF0FB", 3}, {u"R/A/B", 3},  {u"A/B/", 3},
      {u"A\\B\\", 3}, {u"//A//B", 3}, {u"A", 2},   {u"S/T", 5},      {u"", 7},       {u"/", 7},
      {u"A/C", -1},   {u"a/b", -1},   {u"B", -1},  {u"A/B/C", -1},   {u"R/R/A", -1}, {u"T", -1},
  };
  for (const std::u16string_view text : {kSmallScheme, kSmallSchemeRootZero}) {
    CClassifyScheme scheme;
    LoadScheme(&scheme, text);
    for (const auto& c : cases) EXPECT_EQ(scheme.FindNodeByPath(c.path), c.id) << CString(c.path);
    // The root's name alone means the root itself, so 0 is a valid answer here; a miss is -1.
    EXPECT_EQ(scheme.FindNodeByPath(u"R"), scheme.GetRootId());
  }
}

// For "A/B" the first A (2) holds only X, so the search must go back and try the second A (4) to
// reach 5. A look-up that settled on the first match of each level would miss it. For "A" alone
// the first one wins.
TEST_F(ClassifySchemeLookup, ASecondClassOfTheSameNameIsSearchedToo) {
  CClassifyScheme scheme;
  LoadScheme(&scheme,
             u"<classify><item name='R' ID='1'><item name='A' ID='2'><item name='X' ID='3'/></item>"
             u"<item name='A' ID='4'><item name='B' ID='5'/></item></item></classify>");
  EXPECT_EQ(scheme.FindNodeByPath(u"A"), 2);
  EXPECT_EQ(scheme.FindNodeByPath(u"A/B"), 5);
}

TEST_F(ClassifySchemeLookup, NodePathsLeaveOutTheRootAndTheFirstLevelUnderARootOfIdZero) {
  CClassifyScheme scheme;
  LoadScheme(&scheme, kSmallScheme);
  // B's ancestor A has parent id 1, above 0, so its name goes in front; the root has no such
  // parent and is left out.
  EXPECT_EQ(scheme.GetNodePath(3), u"A\\B");
  EXPECT_EQ(scheme.GetNodePath(2), u"A");
  EXPECT_EQ(scheme.GetNodePath(1), u"R");
  // Id 7 is the unclassified id, but without a node it gets the same fallback name as any unknown
  // id.
  for (const int32_t id : {0, 6, 7, -1, 99}) EXPECT_EQ(scheme.GetNodePath(id), u"根目錄") << id;
  EXPECT_EQ(scheme.GetNodeName(6), u"");

  CClassifyScheme rootZero;
  LoadScheme(&rootZero, kSmallSchemeRootZero);
  // A's parent id is now 0, so A is dropped from the path of B, though A's own path still names
  // it.
  EXPECT_EQ(rootZero.GetNodePath(3), u"B");
  EXPECT_EQ(rootZero.GetNodePath(2), u"A");
  EXPECT_EQ(rootZero.GetNodePath(0), u"根目錄");
  // The root exists, but ids of 0 or below are not looked up, which is why its path above is the
  // fallback name and not "R".
  EXPECT_EQ(rootZero.GetNode(0), nullptr);
}

TEST_F(ClassifySchemeLookup, MasksMarkSubtrees) {
  for (const std::u16string_view text : {kSmallScheme, kSmallSchemeRootZero}) {
    CClassifyScheme scheme;
    LoadScheme(&scheme, text);
    const int32_t root = scheme.GetRootId();
    // Under the root of id 0 nothing has id 1, yet 1 is marked: the whole-tree mask marks entries,
    // and dense lists keep an entry for a gap.
    const std::vector<int> everything{1, 2, 3, 4, 5};  // the ids 1..highest, node or not
    // Ids run to 5, and index 0 has an entry too, which makes 6.
    EXPECT_EQ(scheme.SubtreeMask(0).size(), 6u);
    EXPECT_EQ(MarkedIds(scheme.SubtreeMask(2)), (std::vector<int>{2, 3}));
    EXPECT_EQ(MarkedIds(scheme.SubtreeMask(3)), (std::vector<int>{3}));
    EXPECT_EQ(MarkedIds(scheme.SubtreeMask(root)), everything);
    EXPECT_EQ(MarkedIds(scheme.SubtreeMask(0)), everything);
    for (const int32_t id : {-1, 6, 1000}) EXPECT_EQ(MarkedIds(scheme.SubtreeMask(id)), std::vector<int>{}) << id;
    const int32_t siblings[] = {2, 4};
    EXPECT_EQ(MarkedIds(scheme.MarkNodes(siblings)), (std::vector<int>{2, 3, 4, 5}));
    const int32_t withRoot[] = {3, root};
    EXPECT_EQ(MarkedIds(scheme.MarkNodes(withRoot)), everything);
    // Ids without a node add nothing to the union, and they do not widen it to the whole tree
    // either.
    const int32_t outside[] = {-5, 99, 3};
    EXPECT_EQ(MarkedIds(scheme.MarkNodes(outside)), (std::vector<int>{3}));
    // An empty list stands for no filter and marks everything, unlike a list that holds only
    // unknown ids.
    EXPECT_EQ(MarkedIds(scheme.MarkNodes({})), everything);
  }
}

// A short file with a few nodes of large ids: every per-node list is as long as the nodes are
// many, not as the largest id (a list per id would take tens of megabytes), and every look-up,
// mask, count document and addition still answers by id.
TEST_F(ClassifySchemeLookup, AFewNodesWithLargeIdsKeepListsOfTheirSize) {
  CClassifyScheme scheme;
  LoadScheme(&scheme,
             u"<classify unclassify='9000000'><item name='R' ID='0'><item name='A' ID='5'>"
             u"<item name='B' ID='9000000'/></item><item name='S' ID='8999999'/></item></classify>");
  EXPECT_EQ(scheme.GetHighestId(), 9000000);
  // One entry for each of the ids 0, 5, 8999999 and 9000000, placed by rank.
  ASSERT_EQ(scheme.GetSlotCount(), 4u);
  EXPECT_EQ(scheme.FindNodeByPath(u"A/B"), 9000000);
  EXPECT_EQ(scheme.FindNodeByPath(u""), 9000000);
  EXPECT_EQ(scheme.GetNodePath(9000000), u"B");  // the first level under a root of id 0 is left out
  EXPECT_EQ(scheme.GetNode(8999999)->GetName(), u"S");
  // Three ids in the gaps and one past the highest. In a rank layout a gap has no entry at all, so
  // callers must check for kNoClassifySlot before they index a list.
  for (const int32_t id : {1, 6, 8999998, 9000001}) {
    EXPECT_EQ(scheme.GetNode(id), nullptr) << id;
    EXPECT_EQ(scheme.SlotOf(id), kNoClassifySlot) << id;
  }
  // Index 3 here means id 9000000, so each marked slot is turned back into its id.
  const auto marked = [&](const std::vector<uint8_t>& mask) {
    EXPECT_EQ(mask.size(), scheme.GetSlotCount());
    std::vector<int32_t> ids;
    for (size_t slot = 0; slot < mask.size(); ++slot) {
      if (mask[slot] != 0) ids.push_back(scheme.GetSlots().IdAt(slot));
    }
    return ids;
  };
  EXPECT_EQ(marked(scheme.SubtreeMask(5)), (std::vector<int32_t>{5, 9000000}));
  EXPECT_EQ(marked(scheme.SubtreeMask(0)), (std::vector<int32_t>{5, 8999999, 9000000}));
  const int32_t listed[] = {8999999, 9000000};
  EXPECT_EQ(marked(scheme.MarkNodes(listed)), (std::vector<int32_t>{8999999, 9000000}));

  std::vector<int32_t> counts(scheme.GetSlotCount());
  // Only B gets a count. A's own is 0 but its child's 3 rolls up into it, so A is written with 3,
  // while S sums to 0 and is left out.
  counts[static_cast<size_t>(scheme.SlotOf(9000000))] = 3;
  const CString document = scheme.TreeXmlWithCounts(counts, u"");
  EXPECT_NE(document.Find(u"<item name='B' ID='9000000' number='3' />"), -1) << document;
  EXPECT_NE(document.Find(u"<item name='A' ID='5' number='3' >"), -1) << document;
  EXPECT_EQ(document.Find(u"name='S'"), -1) << document;

  // An addition takes the next id and one more entry.
  EXPECT_EQ(scheme.AddPath(u"S/U"), 9000001);
  EXPECT_EQ(scheme.GetSlotCount(), 5u);
  EXPECT_EQ(scheme.GetNode(9000001)->GetParentId(), 8999999);
  EXPECT_EQ(marked(scheme.SubtreeMask(8999999)), (std::vector<int32_t>{8999999, 9000001}));
}

using ClassifySchemeAddPath = WithSchemeFiles;

TEST_F(ClassifySchemeAddPath, NewClassesTakeTheNextIdsUnderTheirParent) {
  CClassifyScheme scheme;
  LoadScheme(&scheme, kSmallScheme);
  EXPECT_EQ(scheme.AddPath(u"A/C"), 6);
  // The leading root name is skipped, so D goes under the existing A and no second R is made.
  EXPECT_EQ(scheme.AddPath(u"R/A/D"), 7);
  const CClassifyNode* a = scheme.GetNode(2);
  ASSERT_EQ(a->GetChildren().size(), 3u);
  EXPECT_EQ(a->GetChildren()[1]->GetName(), u"C");
  EXPECT_EQ(a->GetChildren()[2]->GetName(), u"D");
  EXPECT_EQ(scheme.GetNode(7)->GetParentId(), 2);
  // X, Y and Z take 8, 9 and 10 from the top down, and the id of the last one is returned. The
  // three separators all split alike.
  EXPECT_EQ(scheme.AddPath(u"X\\Y-Z"), 10);  // three new nodes
  EXPECT_EQ(scheme.GetNodePath(10), u"X\\Y\\Z");
  EXPECT_EQ(scheme.AddPath(u"S/O'Neil"), 11);
  EXPECT_EQ(scheme.GetHighestId(), 11);
  for (const auto& [path, id] : std::vector<std::pair<std::u16string_view, int32_t>>{
           {u"A/C", 6}, {u"A/D", 7}, {u"X/Y", 9}, {u"X/Y/Z", 10}, {u"S/O'Neil", 11}, {u"A/B", 3}}) {
    EXPECT_EQ(scheme.FindNodeByPath(path), id) << CString(path);
  }
  // The stored name has U+2019 for the apostrophe, yet the path with the plain one found id 11
  // above, so a caller that looks the same text up again does not add it twice.
  EXPECT_EQ(scheme.GetNodeName(11), u"O\u2019Neil");
  EXPECT_EQ(MarkedIds(scheme.SubtreeMask(2)), (std::vector<int>{2, 3, 6, 7}));
  EXPECT_TRUE(scheme.IsDirty());
  // Only new nodes are charged: C, D, X, Y, Z and O'Neil make 6, and the existing parents A and S
  // cost nothing.
  EXPECT_EQ(scheme.GetAddBudget(), kDefaultClassifyAddBudget - 6);
  EXPECT_NE(Logged().find("分类路径已添加--X\\Y-Z"), std::string::npos) << Logged();
}

// A class index looks a row's path up, adds it when missing and looks the next row's up again:
// an answer given before the tree changed must not be given after.
TEST_F(ClassifySchemeAddPath, LookUpsAfterAChangeSeeTheNewTree) {
  CClassifyScheme scheme;
  LoadScheme(&scheme, kSmallScheme);
  // This miss becomes the kept answer. If AddPath did not drop it, the same path would still give
  // kNoClassifyNode two lines down.
  EXPECT_EQ(scheme.FindNodeByPath(u"A/C"), kNoClassifyNode);
  EXPECT_EQ(scheme.AddPath(u"A/C"), 6);
  EXPECT_EQ(scheme.FindNodeByPath(u"A/C"), 6);
  // Asked last before the reload, so that 3 is the kept answer when Load brings in a tree where
  // the same path is 9.
  EXPECT_EQ(scheme.FindNodeByPath(u"A/B"), 3);
  LoadScheme(&scheme,
             u"<classify><item name='R' ID='1'><item name='A' ID='2'><item name='B' ID='9'/></item>"
             u"</item></classify>");
  EXPECT_EQ(scheme.FindNodeByPath(u"A/B"), 9);
  EXPECT_EQ(scheme.FindNodeByPath(u"A/C"), kNoClassifyNode);
}

TEST_F(ClassifySchemeAddPath, AdditionsPastABoundAddNothing) {
  const std::u16string longName(kMaxClassifyNameLength + 1, u'長');
  std::u16string deep;
  // The loop includes its upper end, so the path has 201 levels, one more than allowed.
  for (int level = 0; level <= kMaxClassifyDepth; ++level) deep += u"d/";
  const struct {
    const char* what;
    std::u16string_view path;
    int budget;
  } cases[] = {
      {"nothing below the root", u"R", 10},        {"no segment at all", u"//", 10},
      {"more nodes than the budget", u"X/Y/Z", 2}, {"an empty budget", u"A/C", 0},
      {"a name too long", longName, 10},           {"too deep", deep, 1000},
  };
  // The budgets are set so that one bound alone refuses each case: the deep path has 1000 to spend
  // on its 201 nodes, while "X/Y/Z" needs 3 and has 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CClassifyScheme scheme;
    LoadScheme(&scheme, kSmallScheme);
    const CString before = scheme.ToXml();
    scheme.SetAddBudget(c.budget);
    EXPECT_EQ(scheme.AddPath(c.path), kNoClassifyNode);
    EXPECT_EQ(scheme.ToXml(), before);
    EXPECT_EQ(scheme.GetHighestId(), 5);
    // A refused path is not charged, so the next path can still use the full budget.
    EXPECT_EQ(scheme.GetAddBudget(), c.budget);
    EXPECT_FALSE(scheme.IsDirty());
    EXPECT_NE(Logged().find("分类路径不能添加--"), std::string::npos);
  }
  // Exactly at the bounds the additions are made.
  CClassifyScheme scheme;
  LoadScheme(&scheme, kSmallScheme);
  scheme.SetAddBudget(3);
  // X, Y and the 255-unit name take ids 6, 7 and 8 and use up the budget of 3.
  EXPECT_EQ(scheme.AddPath(u"X/Y/" + std::u16string(kMaxClassifyNameLength, u'長')), 8);
  EXPECT_EQ(scheme.GetAddBudget(), 0);
  scheme.SetAddBudget(kMaxClassifyDepth);
  // Each level is two units, "d/", so 400 units leave exactly 200 levels, which the budget just
  // covers.
  EXPECT_GT(scheme.AddPath(deep.substr(0, 2 * kMaxClassifyDepth)), 0);

  EXPECT_EQ(CClassifyScheme().AddPath(u"A"), kNoClassifyNode);  // no tree
}

TEST_F(ClassifySchemeAddPath, IdsStopAtTheBound) {
  CClassifyScheme scheme;
  LoadScheme(&scheme, FormatText(u"<classify><item name='R' ID='1'><item name='A' ID='%d'/></item></classify>",
                                 kMaxClassifyId - 1));
  // One id is left and this path needs two. It must be refused as a whole: had Y been made before
  // the check failed, the next line could not get kMaxClassifyId.
  EXPECT_EQ(scheme.AddPath(u"A/Y/Z"), kNoClassifyNode);
  EXPECT_EQ(scheme.AddPath(u"A/X"), kMaxClassifyId);
  EXPECT_EQ(scheme.AddPath(u"A/Y"), kNoClassifyNode);
  EXPECT_EQ(scheme.GetHighestId(), kMaxClassifyId);
}

}  // namespace
}  // namespace orvi::test
