#include "storage/containers/item_name_table.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "storage/containers/item_store.h"

namespace {

// What CItemNameIndex::Find must give: the first matching position the predicate takes.
int FirstMatch(const std::vector<CItemName>& names, const CString& name, int32_t refusedModulo) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (ItemNamesMatch(names[i].name, name) && names[i].id % refusedModulo != 0) return static_cast<int>(i);
  }
  return -1;
}

TEST(CItemNameIndexTest, AddsRemovalsAndRebuildsFindWhatALinearScanFinds) {
  std::mt19937 random(7);
  // Few distinct names, most of them alike but for ASCII case, so that runs of slots hold
  // several matches and removals shift records across them; unique names make the index grow.
  const std::vector<CString> alike = {u"a", u"A", u"b", u"Item 7", u"ITEM 7", u"item 7", u"caf\u00e9", u"CAF\u00c9"};
  std::vector<CItemName> names;
  CItemNameIndex index;
  int32_t nextId = 2;
  for (int step = 0; step < 6000; ++step) {
    const unsigned op = random() % 10;
    if (op < 6 || names.empty()) {
      CString name = alike[random() % alike.size()];
      if (random() % 2) name.Format(u"unique %d", step);
      names.push_back({name, nextId++});
      index.AddLast(names);
    } else if (op < 9) {
      const size_t position = random() % names.size();
      index.Remove(names, position);
      names.erase(names.begin() + static_cast<long>(position));
    } else {
      index.Build(names);
    }
    if (names.empty()) continue;
    const int32_t refusedModulo = 2 + static_cast<int32_t>(random() % 3);
    auto accept = [refusedModulo](int32_t id) { return id % refusedModulo != 0; };
    for (const CString& name : {alike[random() % alike.size()], names[random() % names.size()].name}) {
      ASSERT_EQ(index.Find(names, name, accept), FirstMatch(names, name, refusedModulo))
          << "step " << step << " " << name;
    }
  }
  index.Clear();
  EXPECT_EQ(index.Find(names, alike[0], [](int32_t) { return true; }), -1);
}

TEST(NameTableCodecTest, RecordsDecodePieceByPieceAsTheWholeTableDoes) {
  std::vector<CItemName> names;
  for (int i = 0; i < 5; ++i) names.push_back({CString(u'n', i + 1), 10 + i});
  names.push_back({CString(u'x', MAX_ITEM_NAME_LENGTH), 99});
  std::vector<uint8_t> table = EncodeNameTableHead(names.size());
  const std::vector<uint8_t> records = EncodeNameRecords(names, 0);
  table.insert(table.end(), records.begin(), records.end());

  std::vector<CItemName> whole;
  ASSERT_TRUE(DecodeNameTable(table.data(), table.size(), &whole));
  std::vector<CItemName> pieces;
  const uint8_t* at = table.data() + NameRecordOffset(0);
  ASSERT_TRUE(DecodeNameRecords(at, 2, &pieces));
  ASSERT_TRUE(DecodeNameRecords(at + (NameRecordOffset(2) - NameRecordOffset(0)), names.size() - 2, &pieces));
  ASSERT_EQ(whole.size(), names.size());
  ASSERT_EQ(pieces.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(whole[i].name, names[i].name);
    EXPECT_EQ(whole[i].id, names[i].id);
    EXPECT_EQ(pieces[i].name, names[i].name);
    EXPECT_EQ(pieces[i].id, names[i].id);
  }

  // The last record's name fills its whole field: no terminating zero.
  const int64_t last = NameRecordOffset(names.size() - 1);
  for (int unit = 0; unit < MAX_ITEM_NAME_LENGTH + 1; ++unit) table[static_cast<size_t>(last + 2 * unit)] = 'z';
  std::vector<CItemName> refused;
  EXPECT_FALSE(DecodeNameRecords(at, names.size(), &refused));
  EXPECT_EQ(refused.size(), names.size() - 1);
  EXPECT_FALSE(DecodeNameTable(table.data(), table.size(), &whole));
  EXPECT_TRUE(whole.empty());
}

}  // namespace
