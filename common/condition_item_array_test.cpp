/*
 * Checks the defaults of a new item, the growth step and the copying of fields, including an item
 * added from the array's own storage.
 */
#include "common/condition_item_array.h"

#include <gtest/gtest.h>

TEST(CConditionItemArrayTest, NewItemIsKindFourCodeZero) {
  const CConditionItem item;
  EXPECT_EQ(item.m_kind, 4);
  EXPECT_EQ(item.m_code, 0);
  for (const CString& text : item.m_texts) {
    EXPECT_TRUE(text.IsEmpty());
  }
}

TEST(CConditionItemArrayTest, GrowsByTenAndCopiesEveryField) {
  CConditionItemArray items;
  EXPECT_EQ(items.GetCapacity(), 0);
  for (int i = 0; i < 11; ++i) {
    CConditionItem item;
    item.m_kind = i;
    item.m_code = 100 + i;
    item.m_texts = {FormatText(u"a%d", i), u"b", u"c", FormatText(u"d%d", i)};
    items.Add(item);
    // The first Add takes the capacity from 0 to 10; the eleventh, at i = 10, finds it full and
    // raises it to 20.
    EXPECT_EQ(items.GetCapacity(), i < 10 ? 10 : 20);
  }
  ASSERT_EQ(items.GetCount(), 11);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(items[i].m_kind, i);
    EXPECT_EQ(items[i].m_code, 100 + i);
    EXPECT_EQ(items[i].m_texts[0], FormatText(u"a%d", i));
    EXPECT_EQ(items[i].m_texts[3], FormatText(u"d%d", i));
  }
}

TEST(CConditionItemArrayTest, AddingAnOwnItemWhenFull) {
  CConditionItemArray items;
  for (int i = 0; i < 10; ++i) {
    CConditionItem item;
    item.m_code = i;
    item.m_texts[1] = FormatText(u"text %d", i);
    items.Add(item);
  }
  // All 10 slots are in use, so this Add reallocates while its argument refers to slot 3.
  items.Add(items[3]);
  ASSERT_EQ(items.GetCount(), 11);
  EXPECT_EQ(items[10].m_code, 3);
  EXPECT_EQ(items[10].m_texts[1], CString(u"text 3"));
}
