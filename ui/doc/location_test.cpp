/*
 * Checks with tables of texts how a location is split and which locations may be sent. The second
 * test parses each text before judging it, so it covers the two steps together.
 */
#include "ui/doc/location.h"

#include <gtest/gtest.h>

namespace {

TEST(Location, SplitsAtTheFirstHashColonAndSlash) {
  struct Case {
    const char16_t* text;
    const char16_t* part;
    const char16_t* anchor;
    const char16_t* key;
    const char16_t* doi;
    const char16_t* chapter;
    const char16_t* page;
    bool pageGiven;
  };
  // Only the first separator of each kind splits; later ones stay in the text, as in page "p:q"
  // and chapter "c/x".
  const Case cases[] = {
      {u"D/c:p#a", u"D/c:p", u"a", u"D/c", u"D", u"c", u"p", true},
      {u"D", u"D", u"", u"D", u"D", u"", u"", false},
      {u"D/c/x:p:q#a#b", u"D/c/x:p:q", u"a#b", u"D/c/x", u"D", u"c/x", u"p:q", true},
      {u":p", u":p", u"", u"", u"", u"", u"p", false},  // a leading ":" names no page
  };
  for (const Case& c : cases) {
    const CLocation location = CLocation::Parse(c.text);
    SCOPED_TRACE(CString(c.text).ToUtf8());
    EXPECT_EQ(location.part, c.part);
    EXPECT_EQ(location.anchor, c.anchor);
    EXPECT_EQ(location.doi, c.doi);
    EXPECT_EQ(location.chapter, c.chapter);
    EXPECT_EQ(location.page, c.page);
    EXPECT_EQ(location.key, c.key);
    EXPECT_EQ(location.pageGiven, c.pageGiven);
  }
}

TEST(Location, RefusesPartsThatWouldChangeARequest) {
  struct Case {
    // Holds its own length, because one case has a NUL inside: a plain pointer would end at "D",
    // while the explicit length 4 keeps the "/c" behind it.
    std::u16string text;
    bool safe;
  };
  const Case cases[] = {
      {u"D/c:p", true},
      {u"D/c#@anchor~x", true},  // the anchor is never sent
      {u"X@metadata_doi~Y/c", false},
      {u"D/c~1", false},
      {u"D/c:p@user~x", false},
      {u"", false},
      {u"/c:p", false},
      {u"D/c\x01", false},
      {std::u16string(u"D\0/c", 4), false},
      {u"D/c:p\x7F", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSafeLocation(CLocation::Parse(CString(c.text))), c.safe) << CString(c.text).ToUtf8();
  }
}

}  // namespace
