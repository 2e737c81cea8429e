/*
 * Checks known code pairs in both directions, then what the decoder does with input the encoder
 * would not produce: stray units, odd partners and cut-off groups. A final round trip covers all
 * 65536 units.
 */
#include "common/letter_hex.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(LetterHexTest, EncodeVectors) {
  // U+00FF, U+0100 and U+0101 straddle the switch from two letters to four. The zero unit is built
  // with an explicit length because a literal would end at it.
  const struct {
    std::u16string plain;
    const char16_t* coded;
  } cases[] = {
      {u"A", u"EB"},           {u"\u00FF", u"PP"},   {u"\u0100", u"QA"},
      {u"\u0101", u"abab"},    {u"\u4E2D", u"eocn"}, {std::u16string(1, u'\0'), u"AA"},
      {u"\u0010", u"BA"},      {u"\uFFFF", u"pppp"}, {u"", u""},
      {u"A\u4E2D", u"EBeocn"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeLetterHex(c.plain), CString(c.coded)) << CString(c.coded);
    EXPECT_EQ(DecodeLetterHex(c.coded), CString(c.plain)) << CString(c.coded);
  }
}

TEST(LetterHexTest, DecodeSkipsAndDoesNotCheckPartners) {
  EXPECT_EQ(DecodeLetterHex(u"QA"), CString(u"\u0100"));
  // The digits after the complete group start no group themselves, so each is skipped.
  EXPECT_EQ(DecodeLetterHex(u"EB12"), CString(u"A"));
  EXPECT_EQ(DecodeLetterHex(u"1E-B"), CString(u","));                  // 16 * 4 + ('-' - 'A'); "B" is cut short
  EXPECT_EQ(DecodeLetterHex(u"E1"), CString(u"0"));                    // 64 - 16
  EXPECT_EQ(DecodeLetterHex(u"ZZ"), CString(u"\u01A9"));               // 16 * 25 + 25
  // Each 'z' counts 25, so the sum is 25 * (4096 + 256 + 16 + 1).
  EXPECT_EQ(DecodeLetterHex(u"zzzz"), CString(u"\uAAA9"));             // 109225 modulo 65536
  // 'E' and 'B' count as -28 and -31 from 'a': -28 * 256 - 31 * 16 = -7664, which is 0xE210 modulo
  // 65536.
  EXPECT_EQ(DecodeLetterHex(u"aEBa"), CString(u"\uE210"));             // a small letter takes capitals
  EXPECT_EQ(DecodeLetterHex(CString(u"A\0", 2)), CString(u"\uFFBF"));  // 0 - 'A' modulo 65536
}

TEST(LetterHexTest, TruncatedTailIsDropped) {
  // Complete groups before the cut must survive: "ababa" still gives U+0101, and only the last 'a'
  // is lost.
  const struct {
    const char16_t* coded;
    const char16_t* plain;
  } cases[] = {
      {u"E", u""},           {u"EBE", u"A"},   {u"e", u""},   {u"eo", u""}, {u"eoc", u""}, {u"ababab", u"\u0101"},
      {u"ababa", u"\u0101"}, {u"EBeoc", u"A"}, {u"12e", u""},
  };
  for (const auto& c : cases) {
    // An exact-size copy without terminator, so that a read past the end is seen by the sanitizer.
    const std::u16string_view coded(c.coded);
    auto exact = std::make_unique<char16_t[]>(coded.size());
    std::copy(coded.begin(), coded.end(), exact.get());
    EXPECT_EQ(DecodeLetterHex(std::u16string_view(exact.get(), coded.size())), CString(c.plain)) << CString(c.coded);
  }
}

TEST(LetterHexTest, RoundTripOfEveryUnit) {
  // Surrogates appear here singly and out of order, which works because the coding treats each
  // unit by itself.
  std::u16string all(65536, u'\0');
  for (int u = 0; u < 65536; ++u) all[static_cast<size_t>(u)] = static_cast<char16_t>(u);
  const CString coded = EncodeLetterHex(all);
  // The 257 units from 0 to 0x100 take two letters each, the others four.
  EXPECT_EQ(coded.GetLength(), 2 * 257 + 4 * (65536 - 257));
  for (char16_t c : coded.view()) {
    ASSERT_TRUE((c >= u'A' && c <= u'Q') || (c >= u'a' && c <= u'p')) << static_cast<int>(c);
  }
  EXPECT_TRUE(DecodeLetterHex(coded) == CString(all));
}

}  // namespace
