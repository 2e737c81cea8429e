/*
 * Checks the paging arithmetic against a table of arguments, then sends whole hrefs through
 * DispatchResultLink. RecordingTarget stands in for the frame there: it writes locate and paging
 * calls down as text, but keeps its ticks through the real selection functions, so the tests see
 * both the routing and the resulting list.
 */
#include "ui/results/result_links.h"

#include <gtest/gtest.h>

namespace {

TEST(NavigateResultStartTest, PagesThroughTheResults) {
  struct Case {
    const char16_t* argument;
    int start;
    int expected;
  };
  // The start matters only to PREV, NEXT and arguments that are not understood. The long LAST
  // total is cut to 999999999, whose last page begins at 999999990.
  for (const Case& c : {
           Case{u"GOTO[25,3]", 0, 20},
           Case{u"GOTO[25,9]", 0, 20},
           Case{u"GOTO[30,4]", 0, 20},
           Case{u"GOTO[0,1]", 50, 0},
           Case{u"GOTO[30,0]", 10, 0},
           Case{u"GOTO[X,2]", 10, 0},
           Case{u"GOTO[25]", 10, 0},
           Case{u"LAST[40]", 0, 30},
           Case{u"LAST[41]", 0, 40},
           Case{u"LAST[5]", 0, 0},
           Case{u"LAST[]", 20, 0},
           Case{u"LAST", 20, 0},
           Case{u"LAST[99999999999999]", 0, 999999990},
           Case{u"PREV", 0, 0},
           Case{u"PREV", 5, 0},
           Case{u"PREV", 30, 20},
           Case{u"NEXT", 30, 40},
           Case{u"FIRST", 30, 0},
           Case{u"NEXTPAGE", 30, 30},
           Case{u"", 30, 30},
       }) {
    EXPECT_EQ(NavigateResultStart(c.argument, c.start), c.expected) << CString(c.argument).ToUtf8();
  }
}

class RecordingTarget : public CResultLinkTarget {
 public:
  void LocateDocument(const CString& path) override { calls.push_back(u"Locate(" + path + u")"); }
  void NavigateResults(const CString& argument) override { calls.push_back(u"Navigate(" + argument + u")"); }
  // The "::" is needed because the member of the same name hides the two-argument function.
  void AddSelectedDoi(const CString& doi) override { ::AddSelectedDoi(selected, doi); }
  void RemoveSelectedDoi(const CString& doi) override { ::RemoveSelectedDoi(selected, doi); }

  std::vector<CString> calls;
  std::vector<CString> selected;
};

TEST(DispatchResultLinkTest, EachVerbReachesItsActionWithTheRawArgumentUpperCased) {
  RecordingTarget target;
  // "%41" must arrive undecoded, and only the final slash goes; the one inside the path stays.
  EXPECT_TRUE(DispatchResultLink(u"orvi://b1_x%41/c[1],2/", target));
  EXPECT_TRUE(DispatchResultLink(u"GET_TOC://論語/__TOC", target));
  EXPECT_TRUE(DispatchResultLink(u"NAVIGATE://GOTO[25,3]", target));
  EXPECT_EQ(target.calls,
            (std::vector<CString>{u"Locate(B1_X%41/C[1],2)", u"Locate(論語/__TOC)", u"Navigate(GOTO[25,3])"}));
}

TEST(DispatchResultLinkTest, TickingKeepsOneEntryPerDoiFoldingAsciiCase) {
  RecordingTarget target;
  EXPECT_TRUE(DispatchResultLink(u"select://abc/", target));
  EXPECT_EQ(target.selected, std::vector<CString>{u"ABC"});
  // The same book again must add nothing, whether it comes through a link or straight from the
  // function in lower case.
  EXPECT_TRUE(DispatchResultLink(u"SELECT://ABC", target));
  ::AddSelectedDoi(target.selected, u"abc");
  EXPECT_EQ(target.selected, std::vector<CString>{u"ABC"});
  EXPECT_TRUE(DispatchResultLink(u"DSELECT://OTHER", target));
  EXPECT_EQ(target.selected, std::vector<CString>{u"ABC"});
  ::RemoveSelectedDoi(target.selected, u"abc");
  EXPECT_TRUE(target.selected.empty());
  // Only ASCII folds: a full-width letter is another DOI.
  ::AddSelectedDoi(target.selected, u"Ａ");
  EXPECT_FALSE(IsSelectedDoi(target.selected, u"ａ"));
}

TEST(DispatchResultLinkTest, OtherLinksAreNotActedOn) {
  RecordingTarget target;
  for (const char16_t* href : {u"http://example.com/", u"file:///etc/passwd", u"javascript:alert(1)", u"#top", u"",
                               u"blank.htm", u"ORVI:/B1", u"OPEN://B1"}) {
    EXPECT_FALSE(DispatchResultLink(href, target)) << CString(href).ToUtf8();
  }
  EXPECT_TRUE(target.calls.empty());
  EXPECT_TRUE(target.selected.empty());
}

}  // namespace
