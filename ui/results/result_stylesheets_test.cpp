// The program's result stylesheets run by xsltproc over canned replies: every link they write is
// one the link handler takes, every face placeholder is replaced, and server text stays text.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>

#include "tests/support/test_paths.h"
#include "ui/results/result_links.h"
#include "ui/results/search_result_view.h"

namespace {

// Standard error is joined to the output, so when xsltproc fails its message becomes the page text
// and shows up in the failed assertion. A pipe that cannot be opened gives an empty string, which
// the search for "<div" then catches.
std::string RunXsltproc(const std::string& stylesheet, const std::string& reply) {
  const std::string source = orvi::test::SourceDir();
  const std::string command = "xsltproc --nonet --nowrite '" + source + "/xslt/" + stylesheet + "' '" + source +
                              "/ui/results/testdata/" + reply + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  if (!pipe) return output;
  std::array<char, 4096> buffer{};
  // A return of 0 ends the loop, at the end of the output as well as on a read error.
  for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;) output.append(buffer.data(), n);
  return output;
}

// Keeps the arguments in the order in which the links stand in the page. Unticking is accepted
// without a record, so a DSELECT link would still count as handled.
class CountingTarget : public CResultLinkTarget {
 public:
  void LocateDocument(const CString& path) override { located.push_back(path); }
  void NavigateResults(const CString& argument) override { navigated.push_back(argument); }
  void AddSelectedDoi(const CString& doi) override { ticked.push_back(doi); }
  void RemoveSelectedDoi(const CString&) override {}

  std::vector<CString> located;
  std::vector<CString> navigated;
  std::vector<CString> ticked;
};

struct Page {
  std::string html;
  CountingTarget links;
  int hrefs = 0;
};

// The checks inside the loop run for each page a test transforms, so a test that only compares
// link lists also proves that its hrefs are handled.
Page Transform(const std::string& stylesheet, const std::string& reply) {
  Page page;
  page.html = RunXsltproc(stylesheet, reply);
  const std::regex href("href=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(page.html.begin(), page.html.end(), href); it != std::sregex_iterator(); ++it) {
    ++page.hrefs;
    std::string raw = (*it)[1].str();
    // The href is taken from the HTML source without decoding entities, so an "&" would reach the
    // handler still in its escaped form.
    EXPECT_EQ(raw.find('&'), std::string::npos) << raw;
    EXPECT_TRUE(DispatchResultLink(CString::FromUtf8(raw), page.links)) << stylesheet << ": " << raw;
  }
  return page;
}

TEST(ResultStylesheetsTest, EveryPageWritesOnlyHandledLinksAndOneFacePlaceholderPlaceToFill) {
  struct Case {
    const char* stylesheet;
    const char* reply;
  };
  for (const Case& c : {Case{"marc_reader.xsl", "metadata_list.xml"}, Case{"ftr_reader.xsl", "article_list.xml"},
                        Case{"toc_reader.xsl", "toc.xml"}, Case{"message.xsl", "messages.xml"}}) {
    const Page page = Transform(c.stylesheet, c.reply);
    ASSERT_NE(page.html.find("<div"), std::string::npos) << c.stylesheet << ": " << page.html;
    EXPECT_NE(page.html.find("[ORVI.FONT]"), std::string::npos) << c.stylesheet;
    // The font name carries quotes, a semicolon, angle brackets and braces that could end the
    // style or the attribute. Only 宋体x may remain of it, as the search for the font-family below
    // demands.
    const CString filled = InsertFontName(CString::FromUtf8(page.html), u"宋体\"';<x>{}");
    EXPECT_EQ(filled.Find(u"[ORVI.FONT]"), -1) << c.stylesheet;
    EXPECT_NE(filled.Find(u"font-family:'宋体x'"), -1) << c.stylesheet;
    for (const char* markup : {"<script", "<img", "<b>第二"}) {
      EXPECT_EQ(page.html.find(markup), std::string::npos) << c.stylesheet << " lets " << markup << " through";
    }
  }
}

TEST(ResultStylesheetsTest, CatalogueLinksKeepTheRawDoiAndPageThroughTheTotal) {
  const Page page = Transform("marc_reader.xsl", "metadata_list.xml");
  // The DOIs are in upper case because ParseResultLink folds the whole href; "%41" shows that no
  // step decodes it.
  EXPECT_EQ(page.links.ticked, (std::vector<CString>{u"B1_X%41", u"B2"}));
  EXPECT_EQ(page.links.located, (std::vector<CString>{u"B1_X%41/__TOC", u"B2/__TOC"}));
  // With a total of 25, GOTO[25,3] and LAST[25] both lead to start 20.
  EXPECT_EQ(page.links.navigated,
            (std::vector<CString>{u"FIRST", u"PREV", u"GOTO[25,1]", u"GOTO[25,3]", u"NEXT", u"LAST[25]"}));
  EXPECT_NE(page.html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
}

TEST(ResultStylesheetsTest, FullTextAndContentsLinksOpenChapters) {
  const Page hits = Transform("ftr_reader.xsl", "article_list.xml");
  EXPECT_EQ(hits.links.located, (std::vector<CString>{u"B1/__TOC", u"B1/C[1],2", u"B1/C2"}));
  EXPECT_EQ(hits.links.ticked, std::vector<CString>{u"B1"});
  EXPECT_TRUE(hits.links.navigated.empty());  // one page: no paging bar
  const Page toc = Transform("toc_reader.xsl", "toc.xml");
  EXPECT_EQ(toc.links.located, (std::vector<CString>{u"B1/C1", u"B1/C1_1", u"B1/C2"}));
  // The link count is compared here because the loop in Transform checks nothing when a page has
  // no href.
  EXPECT_EQ(Transform("message.xsl", "messages.xml").hrefs, 0);
}

}  // namespace
