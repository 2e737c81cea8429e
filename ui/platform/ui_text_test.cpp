/*
 * Checks the choice of the code page first, on plain values and on environment variables, and then
 * the lookups against a small etc/reader.xml written anew for each test.
 */
#include "ui/platform/ui_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/scoped_variable.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::ScopedVariable;

TEST(UiCodePage, StoredSettingThroughTheRule) {
  // A stored value other than 0 never consults the system: 1252 with a system page of 936 gives
  // 950, not 936.
  const struct {
    int stored;
    int system;
    int expected;
  } cases[] = {
      {0, 936, 936},    {0, 932, 932},   {0, 950, 950},   {0, 0, 950},  // 0 takes the system's
      {1252, 936, 950}, {932, 936, 932}, {936, 950, 936}, {950, 936, 950}, {-1, 936, 950},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveUiCodePage(c.stored, c.system), c.expected) << c.stored;
}

TEST(UiCodePage, LocaleNames) {
  // The territory is required for Chinese, so "zh" alone gives 0, while "ja" is enough for
  // Japanese.
  const struct {
    const char* locale;
    int codePage;
  } cases[] = {
      {"zh_CN.UTF-8", 936},
      {"zh_SG", 936},
      {"zh_TW.Big5", 950},
      {"zh_HK.UTF-8@x", 950},
      {"ja_JP.UTF-8", 932},
      {"ja", 932},
      {"en_US.UTF-8", 0},
      {"C", 0},
      {"zh", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CodePageOfLocale(c.locale), c.codePage) << c.locale;
}

TEST(UiCodePage, SystemCodePageTakesTheFirstVariableSet) {
  ScopedVariable all("LC_ALL", "");
  ScopedVariable messages("LC_MESSAGES", "ja_JP.UTF-8");
  ScopedVariable lang("LANG", "zh_TW.UTF-8");
  EXPECT_EQ(SystemCodePage(), 932);  // an empty LC_ALL does not count
  {
    // Overrides LC_ALL for this block only; the 950 expected further down depends on its being
    // empty again afterwards.
    ScopedVariable set("LC_ALL", "zh_CN.UTF-8");
    EXPECT_EQ(SystemCodePage(), 936);
  }
  // Null unsets the variable, so the search moves on to LANG.
  ScopedVariable noMessages("LC_MESSAGES", nullptr);
  EXPECT_EQ(SystemCodePage(), 950);
  ScopedVariable noLang("LANG", nullptr);
  EXPECT_EQ(SystemCodePage(), 0);
}

class UiTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder has to come first, because ofstream creates no directories and the write would
    // fail without a word.
    ASSERT_EQ(mkdir(m_folder.Join("etc").c_str(), 0700), 0);
    std::ofstream(m_folder.Join("etc/reader.xml"))
        << "<items>"
           "<item id='k'><lang cp='936'>简</lang><lang cp='950'>繁</lang><lang cp='932'>日</lang></item>"
           "<item id='empty936'><lang cp='936'></lang><lang cp='950'>繁</lang></item>"
           "<item id='only950'><lang cp='950'>繁</lang></item>"
           "<item id='only936'><lang cp='936'>简</lang></item>"
           "<item id='1000001'><lang cp='936'>全文检索</lang></item>"
           "</items>";
  }
  // The slash at the end is needed, since CUiTexts joins the folder and "etc/reader.xml" without
  // adding one.
  CString Folder() const { return CString::FromUtf8(m_folder.path() + "/"); }

  orvi::test::TempFolder m_folder;
};

TEST_F(UiTextsTest, TextOfTheCodePageElseOf950) {
  const struct {
    int codePage;
    const char16_t* key;
    const char16_t* expected;
  } cases[] = {
      {936, u"k", u"简"},        {950, u"k", u"繁"},       {932, u"k", u"日"},
      {936, u"empty936", u"繁"}, {932, u"only950", u"繁"}, {950, u"only936", u""},  // 950 has no fallback
      {936, u"missing", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CUiTexts(Folder(), c.codePage).GetUiText(c.key), c.expected) << c.codePage << " " << CString(c.key);
  }
  // Item 1000001 has a text for 936 only. With 950 the lookup would give an empty text, so the
  // result proves that SetCodePage takes effect on an existing object.
  CUiTexts texts(Folder(), 950);
  texts.SetCodePage(936);
  EXPECT_EQ(texts.GetUiTextById(1000001), u"全文检索");
}

TEST_F(UiTextsTest, MissingOrDamagedFileGivesEmptyTexts) {
  EXPECT_EQ(CUiTexts(Folder() + u"absent/", 936).GetUiText(u"k"), u"");
  // Replaces the good file from SetUp with one whose elements stay open, so "k" is lost although
  // the text names it.
  std::ofstream(m_folder.Join("etc/reader.xml")) << "<items><item id='k'>";
  EXPECT_EQ(CUiTexts(Folder(), 936).GetUiText(u"k"), u"");
}

}  // namespace
