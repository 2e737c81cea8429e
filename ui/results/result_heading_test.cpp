// The server's class names of the result heading in the interface language, and every other
// text of the page as it came.
#include "ui/results/result_heading.h"

#include <gtest/gtest.h>

#include "tests/support/test_paths.h"
#include "ui/platform/ui_text.h"

namespace {

TEST(ResultHeadingTest, ShowsTheServersClassNamesInTheInterfaceLanguage) {
  struct Case {
    const char16_t* html;
    int codePage;
    const char16_t* shown;
  };
  const Case cases[] = {
      {u"<p class=\"header\"><b class=\"classname\">全部圖書</b>  x (1)</p>", 936,
       u"<p class=\"header\"><b class=\"classname\">全部图书</b>  x (1)</p>"},
      {u"<b class=\"classname\">全部圖書</b>", 932, u"<b class=\"classname\">すべての図書</b>"},
      {u"<b class=\"classname\">全部圖書</b>", 950, u"<b class=\"classname\">全部圖書</b>"},
      {u"<b class=\"classname\">圖書:論語 &lt;上&gt;</b>", 936, u"<b class=\"classname\">图书:論語 &lt;上&gt;</b>"},
      // Only the whole name, and only in the heading.
      {u"<b class=\"classname\">全部圖書集</b>", 936, u"<b class=\"classname\">全部圖書集</b>"},
      {u"<b class=\"classname\">經部/四書類</b><p>全部圖書 圖書:</p>", 936,
       u"<b class=\"classname\">經部/四書類</b><p>全部圖書 圖書:</p>"},
      {u"<p>全部圖書</p>", 936, u"<p>全部圖書</p>"},
  };
  for (const Case& c : cases) {
    const CUiTexts texts(CString::FromUtf8(orvi::test::SourceDir() + "/"), c.codePage);
    EXPECT_EQ(ShowClassNameInLanguage(c.html, texts), c.shown) << CString(c.html).ToUtf8() << " " << c.codePage;
  }
}

}  // namespace
