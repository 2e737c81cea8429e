/*
 * Checks conversion between UTF-16 and the supported code pages against known bytes, then with
 * input that cannot be converted, long text, unsupported pages and several threads at once. The
 * ANSI code page is state of the whole process, so the test that changes it also puts it back.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace orvi {
namespace {

struct Known {
  int codePage;
  std::u16string text;
  std::string bytes;
};

TEST(CodePage, KnownCharactersBothWays) {
  const Known cases[] = {
      {936, u"中文汉A",
       "\xD6\xD0\xCE\xC4\xBA\xBA"
       "A"},
      {936, u"漢日本ア€", "\x9D\x68\xC8\xD5\xB1\xBE\xA5\xA2\x80"},
      {950, u"中文漢€", "\xA4\xA4\xA4\xE5\xBA\x7E\xA3\xE1"},
      {932, u"日本中ア\uFF71\\", "\x93\xFA\x96\x7B\x92\x86\x83\x41\xB1\x5C"},
      {65001, u"中\U00020000", "\xE4\xB8\xAD\xF0\xA0\x80\x80"},
      {936, u"", ""},
  };
  for (const Known& c : cases) {
    EXPECT_EQ(Utf16ToCodePage(c.text, c.codePage), c.bytes) << c.codePage;
    EXPECT_EQ(CodePageToUtf16(c.bytes, c.codePage), c.text) << c.codePage;
  }
}

TEST(CodePage, UnconvertibleCharactersBecomeQuestionMarks) {
  // Code page 950 has the traditional form but not the simplified one.
  EXPECT_EQ(Utf16ToCodePage(u"漢汉", 950), "\xBA\x7E?");
  EXPECT_EQ(Utf16ToCodePage(u"a한b", 936), "a?b");
  EXPECT_EQ(Utf16ToCodePage(u"€", 932), "?");
  EXPECT_EQ(Utf16ToCodePage(u"x\U0001F600y", 936), "x?y");  // one '?' for the whole pair
  // The literal is split because the b would otherwise be read as one more hex digit of the
  // escape.
  EXPECT_EQ(Utf16ToCodePage(std::u16string(u"a\xD800"
                                           u"b"),
                            936),
            "a?b");
  EXPECT_EQ(Utf16ToCodePage(std::u16string(u"a\xDC00"), 932), "a?");
  EXPECT_EQ(Utf16ToCodePage(std::u16string(u"a\xD800"), 950), "a?");
  EXPECT_EQ(Utf16ToCodePage(std::u16string(u"a\xD800"), 65001), "a\xEF\xBF\xBD");
}

TEST(CodePage, InvalidBytesBecomeQuestionMarks) {
  EXPECT_EQ(CodePageToUtf16("A\xFF"
                            "B",
                            950),
            u"A?B");
  EXPECT_EQ(CodePageToUtf16("A\xD6", 936), u"A?");            // a lead byte cut off at the end
  EXPECT_EQ(CodePageToUtf16("\x93 \x93\xFA", 932), u"? 日");  // resumes after a lead byte with no trail
  EXPECT_EQ(CodePageToUtf16("\xA4", 950), u"?");
}

TEST(CodePage, LongTextsAndUnsupportedCodePages) {
  std::u16string text;
  for (int i = 0; i < 5000; ++i) text += u"中a";
  const std::string bytes = Utf16ToCodePage(text, 936);
  // 5000 times two bytes for the Chinese character and one for the letter. That exceeds the
  // converter's 4096-byte buffer, so several rounds are needed.
  EXPECT_EQ(bytes.size(), 15000u);
  EXPECT_EQ(CodePageToUtf16(bytes, 936), text);
  EXPECT_FALSE(IsSupportedCodePage(1252));
  EXPECT_EQ(Utf16ToCodePage(u"a", 1252), "");
  EXPECT_EQ(CodePageToUtf16("a", 0), u"");
}

TEST(CodePage, AnsiCodePageSetting) {
  EXPECT_EQ(GetAnsiCodePage(), 936);
  EXPECT_FALSE(SetAnsiCodePage(1252));
  EXPECT_EQ(GetAnsiCodePage(), 936);
  EXPECT_TRUE(SetAnsiCodePage(950));
  EXPECT_EQ(GetAnsiCodePage(), 950);
  // Restored, as other tests in the process may rely on the default.
  EXPECT_TRUE(SetAnsiCodePage(936));
}

TEST(CodePageConcurrency, ThreadsConvertAtOnce) {
  std::vector<std::thread> threads;
  // One counter for each thread, so no lock is needed; they are read only after the joins.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      // Half the threads use each page, so converters of both kinds pass through the shared pool.
      // All four characters exist in both pages.
      const int cp = t % 2 ? 950 : 936;
      for (int i = 0; i < 500; ++i) {
        if (CodePageToUtf16(Utf16ToCodePage(u"中文漢字", cp), cp) != u"中文漢字") ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace orvi
