/*
 * Checks the item name list, the hash index over it and the name table codec against simple models
 * kept beside them. Holds compares a list with a vector of name and id pairs, and FirstMatch
 * answers by linear scan what the index should find. The index is handed the list on adds,
 * removals, rebuilds and lookups, so the two have to change in step. The codec test decodes one
 * table whole and in pieces, then damages it.
 */
#include "storage/containers/item_name_table.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "storage/containers/item_store.h"

namespace {

struct NamedId {
  CString name;
  int32_t id;
};

CItemNameList ListOf(const std::vector<NamedId>& records) {
  CItemNameList list;
  for (const NamedId& record : records) list.Add(record.name, record.id);
  return list;
}

// True when list holds exactly records, in order, each with its name's hash.
::testing::AssertionResult Holds(const CItemNameList& list, const std::vector<NamedId>& records) {
  if (list.Count() != records.size()) {
    return ::testing::AssertionFailure() << list.Count() << " records, not " << records.size();
  }
  for (size_t i = 0; i < records.size(); ++i) {
    if (CString(list.NameAt(i)) != records[i].name || list.IdAt(i) != records[i].id ||
        list.HashAt(i) != ItemNameHash(records[i].name)) {
      return ::testing::AssertionFailure() << "record " << i << " is " << CString(list.NameAt(i)) << " " << list.IdAt(i)
                                           << ", not " << records[i].name << " " << records[i].id;
    }
  }
  return ::testing::AssertionSuccess();
}

// What CItemNameIndex::Find must give: the first matching position the predicate takes.
int FirstMatch(const CItemNameList& names, const CString& name, int32_t refusedModulo) {
  for (size_t i = 0; i < names.Count(); ++i) {
    // A matching record whose id is refused does not end the scan: with names "a" and "A", ids 4
    // and 5 and a modulo of 2, a search for "a" gives position 1.
    if (ItemNamesMatch(names.NameAt(i), name) && names.IdAt(i) % refusedModulo != 0) return static_cast<int>(i);
  }
  return -1;
}

TEST(ItemNamesMatchTest, FoldsAsciiLettersOnly) {
  // The pairs @ and `, [ and {, and the accented letters differ by 0x20 just as A and a do, so a
  // fold that changed that bit in any unit would match them wrongly.
  const struct {
    const char16_t* a;
    const char16_t* b;
    bool match;
  } cases[] = {
      {u"Item 7", u"iTEM 7", true}, {u"item", u"items", false}, {u"caf\u00e9", u"CAF\u00c9", false},
      {u"@[", u"`{", false},        {u"", u"", true},           {u"a", u"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ItemNamesMatch(c.a, c.b), c.match) << CString(c.a) << " / " << CString(c.b);
    if (c.match) {
      EXPECT_EQ(ItemNameHash(c.a), ItemNameHash(c.b)) << CString(c.a);
    }
  }
}

TEST(CItemNameListTest, RemovalsKeepTheRestAsAdded) {
  std::vector<NamedId> expected;
  for (int i = 0; i < 300; ++i) {
    CString name;
    name.Format(u"name %d with some length", i);
    expected.push_back({name, 2 + i});
  }
  CItemNameList list = ListOf(expected);
  // Every other record by id, then most of the rest one at a time from the front: the arena
  // is laid out again on the way, and what is left must still read as it was added.
  EXPECT_EQ(list.RemoveIds([](int32_t id) { return id % 2 == 0; }), 150u);
  std::erase_if(expected, [](const NamedId& record) { return record.id % 2 == 0; });
  ASSERT_TRUE(Holds(list, expected));
  // The 150 odd ids 3 to 301 are left; taking 140 off the front leaves ten, 283 to 301, so
  // expected[3] below has id 289.
  for (int i = 0; i < 140; ++i) {
    list.RemoveAt(0);
    expected.erase(expected.begin());
    ASSERT_TRUE(Holds(list, expected)) << "after " << i + 1 << " removals";
  }
  EXPECT_EQ(list.PositionOfId(expected[3].id), 3);
  EXPECT_EQ(list.PositionOfId(2), -1);
  list.Add(u"last", 999);
  expected.push_back({u"last", 999});
  EXPECT_TRUE(Holds(list, expected));
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
}

TEST(CItemNameIndexTest, AddsRemovalsAndRebuildsFindWhatALinearScanFinds) {
  std::mt19937 random(7);
  // Few distinct names, most of them alike but for ASCII case, so that runs of slots hold
  // several matches and removals shift records across them; unique names make the index grow.
  const std::vector<CString> alike = {u"a", u"A", u"b", u"Item 7", u"ITEM 7", u"item 7", u"caf\u00e9", u"CAF\u00c9"};
  CItemNameList names;
  CItemNameIndex index;
  int32_t nextId = 2;
  for (int step = 0; step < 6000; ++step) {
    // Of ten draws six add, three remove and one rebuilds, so the list tends to grow; an empty
    // list gets an add, since a position modulo zero is undefined.
    const unsigned op = random() % 10;
    if (op < 6 || names.IsEmpty()) {
      CString name = alike[random() % alike.size()];
      if (random() % 2) name.Format(u"unique %d", step);
      names.Add(name, nextId++);
      index.AddLast(names);
    } else if (op < 9) {
      const size_t position = random() % names.Count();
      // The index goes first, while names still has the record at position; after RemoveAt the
      // next record, if there is one, sits there.
      index.Remove(names, position);
      names.RemoveAt(position);
    } else {
      index.Build(names);
    }
    if (names.IsEmpty()) continue;
    // A modulo of 2 to 4 refuses some of the ids, so Find often has to pass over a match and go on
    // to a later one.
    const int32_t refusedModulo = 2 + static_cast<int32_t>(random() % 3);
    auto accept = [refusedModulo](int32_t id) { return id % refusedModulo != 0; };
    for (const CString& name : {alike[random() % alike.size()], CString(names.NameAt(random() % names.Count()))}) {
      ASSERT_EQ(index.Find(names, name, accept), FirstMatch(names, name, refusedModulo))
          << "step " << step << " " << name;
    }
  }
  index.Clear();
  EXPECT_EQ(index.Find(names, alike[0], [](int32_t) { return true; }), -1);
}

TEST(NameTableCodecTest, RecordsDecodePieceByPieceAsTheWholeTableDoes) {
  std::vector<NamedId> expected;
  for (int i = 0; i < 5; ++i) expected.push_back({CString(u'N', i + 1), 10 + i});
  expected.push_back({CString(u'x', MAX_ITEM_NAME_LENGTH), 99});
  const CItemNameList names = ListOf(expected);
  std::vector<uint8_t> table = EncodeNameTableHead(names.Count());
  const std::vector<uint8_t> records = EncodeNameRecords(names, 0);
  table.insert(table.end(), records.begin(), records.end());

  CItemNameList whole;
  ASSERT_TRUE(DecodeNameTable(table.data(), table.size(), &whole));
  EXPECT_TRUE(Holds(whole, expected));
  CItemNameList pieces;
  const uint8_t* at = table.data() + NameRecordOffset(0);
  ASSERT_TRUE(pieces.DecodeRecords(at, 2));
  // Decoding appends: the first call took records 0 and 1, this one starts at record 2 and takes
  // the other four.
  ASSERT_TRUE(pieces.DecodeRecords(at + (NameRecordOffset(2) - NameRecordOffset(0)), names.Count() - 2));
  EXPECT_TRUE(Holds(pieces, expected));

  // The last record's name fills its whole field: no terminating zero.
  const int64_t last = NameRecordOffset(names.Count() - 1);
  // One byte in each of the field's 120 two-byte units is set, enough to leave no zero unit, the
  // terminator's included.
  for (int unit = 0; unit < MAX_ITEM_NAME_LENGTH + 1; ++unit) table[static_cast<size_t>(last + 2 * unit)] = 'z';
  CItemNameList refused;
  EXPECT_FALSE(refused.DecodeRecords(at, names.Count()));
  expected.pop_back();
  // A failed DecodeRecords keeps the five records read before the bad one, while DecodeNameTable
  // below empties the list it was given.
  EXPECT_TRUE(Holds(refused, expected));
  EXPECT_FALSE(DecodeNameTable(table.data(), table.size(), &whole));
  EXPECT_TRUE(whole.IsEmpty());
}

}  // namespace
