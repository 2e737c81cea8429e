#include <gtest/gtest.h>

#include "common/scoped_lock.h"
#include "service/library/fake_book_store.h"

namespace {

// A store whose field captions name "TI" twice.
class CaptionedStore : public orvi::test::FakeBookStore {
 public:
  CaptionedStore() { m_fieldCaptions = {{u"TI", u"題名"}, {u"AU", u"作者"}, {u"TI", u"書名"}}; }
};

TEST(BookStoreResults, FieldCaptionsFallBackAsAsked) {
  CScopedLock hold(&CBookStore::GetLock());
  const CaptionedStore store;
  struct Case {
    const char16_t* name;
    bool defaultToName;
    const char16_t* caption;
  };
  const Case cases[] = {
      {u"TI", false, u"題名"},                        // the first pair wins
      {u"AU", true, u"作者"},  {u"ti", true, u"ti"},  // names compare exactly
      {u"XX", true, u"XX"},    {u"XX", false, u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store.GetFieldCaption(c.name, c.defaultToName), CString(c.caption)) << CString(c.name) << c.defaultToName;
  }
  // A store just opened has no captions: the default answers.
  EXPECT_EQ(orvi::test::FakeBookStore().GetFieldCaption(u"TI", true), u"TI");
}

}  // namespace
