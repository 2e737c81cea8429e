/*
 * Compares the punctuation tests and tables with independently written lists, over all 65536
 * UTF-16 units, so an extra member is caught as surely as a missing one. The expected maps serve
 * twice: once to check the built tables entry by entry, and once to check the pairs themselves
 * against the character names of the Unicode data file, when that is installed.
 */
#include "common/punctuation.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace {

// Collects every unit the given test accepts, as a set that can be compared whole.
std::set<int> Members(bool (*test)(char16_t)) {
  std::set<int> out;
  // The counter is an int because a char16_t would wrap from 65535 to 0 and the loop would never
  // end.
  for (int u = 0; u < 65536; ++u) {
    if (test(static_cast<char16_t>(u))) out.insert(u);
  }
  return out;
}

// Expands ranges with both ends included into a set; a single unit is written as a range with
// equal ends.
std::set<int> Units(std::initializer_list<std::pair<int, int>> ranges) {
  std::set<int> out;
  for (auto [low, high] : ranges) {
    for (int u = low; u <= high; ++u) out.insert(u);
  }
  return out;
}

TEST(PunctuationTest, IsPunctuationIsExactlyTheListedSet) {
  const std::set<int> want =
      Units({{0x09, 0x09},     {0x20, 0x2F},     {0x3A, 0x40},     {0x5C, 0x5C},     {0x5E, 0x5F},     {0x7B, 0x7D},
             {0xB7, 0xB7},     {0x2014, 0x2014}, {0x2018, 0x2019}, {0x201C, 0x201D}, {0x226E, 0x226F}, {0x3000, 0x3002},
             {0x3008, 0x3011}, {0xFF01, 0xFF01}, {0xFF03, 0xFF03}, {0xFF05, 0xFF05}, {0xFF08, 0xFF0D}, {0xFF0F, 0xFF0F},
             {0xFF1A, 0xFF1B}, {0xFF1F, 0xFF1F}, {0xFF5B, 0xFF5D}, {0xFFE5, 0xFFE5}});
  const std::set<int> got = Members(IsPunctuation);
  // The size is checked apart from the content, so that a slip made alike in the code and in the
  // list above still shows if it changes the count.
  EXPECT_EQ(got.size(), 68u);
  EXPECT_EQ(got, want);
  for (char16_t u : {u'[', u']', u'`', u'~', u'\uFF0E', u'\n', u'\r'}) EXPECT_FALSE(IsPunctuation(u)) << int(u);
}

TEST(PunctuationTest, VerticalAndBracketSets) {
  EXPECT_EQ(Members(IsVerticalPunct), Units({{0x3001, 0x3002},
                                             {0xFF0C, 0xFF0C},
                                             {0xFF0E, 0xFF0E},
                                             {0xFF61, 0xFF61},
                                             {0xFE35, 0xFE36},
                                             {0xFE39, 0xFE44}}));
  EXPECT_EQ(Members(IsBracketOrStop), Units({{0x28, 0x29},
                                             {0x3001, 0x3002},
                                             {0x3008, 0x300D},
                                             {0x3010, 0x3011},
                                             {0x3014, 0x3015},
                                             {0xFF01, 0xFF01},
                                             {0xFF08, 0xFF09},
                                             {0xFF0C, 0xFF0C},
                                             {0xFF0E, 0xFF0E},
                                             {0xFF1A, 0xFF1B},
                                             {0xFF61, 0xFF61}}));
}

// Fifteen pairs, with U+FE31 listed once under the '-' that wins in the built table.
const std::map<int, int> kVerticalToHorizontal = {
    {0xFE41, 0x300C}, {0xFE42, 0x300D}, {0xFE3B, 0x005B}, {0xFE3C, 0x005D}, {0xFE31, 0x002D},
    {0xFE3D, 0x300A}, {0xFE3E, 0x300B}, {0xFE43, 0x300E}, {0xFE44, 0x300F}, {0xFE3F, 0x3008},
    {0xFE40, 0x3009}, {0xFE39, 0x3014}, {0xFE3A, 0x3015}, {0xFE35, 0xFF08}, {0xFE36, 0xFF09},
};

// Keyed by the horizontal unit, since two of them may share one vertical form: '(' and U+FF08 both
// lead to U+FE35.
const std::map<int, int> kHorizontalToVertical = {
    {0x201C, 0xFE41}, {0x201D, 0xFE42}, {0x2018, 0xFE43}, {0x2019, 0xFE44}, {0x300C, 0xFE41}, {0x300D, 0xFE42},
    {0x3010, 0xFE3B}, {0x3011, 0xFE3C}, {0x0028, 0xFE35}, {0x0029, 0xFE36}, {0x2014, 0xFE31}, {0x300A, 0xFE3D},
    {0x300B, 0xFE3E}, {0x300E, 0xFE43}, {0x300F, 0xFE44}, {0x3008, 0xFE3F}, {0x3009, 0xFE40}, {0x3014, 0xFE39},
    {0x3015, 0xFE3A}, {0x005B, 0xFE3B}, {0x005D, 0xFE3C}, {0xFF08, 0xFE35}, {0xFF09, 0xFE36}, {0x002D, 0xFE31},
};

void ExpectTable(const CPunctMap& table, const std::map<int, int>& want) {
  // Stops this helper before the lookups below would read through a null table.
  ASSERT_NE(table, nullptr);
  int entries = 0;
  for (int u = 0; u < kPunctMapSize; ++u) {
    const auto it = want.find(u);
    // A unit missing from the expected map must hold 0, the entry that means unchanged.
    EXPECT_EQ(table[u], it == want.end() ? 0 : it->second) << std::hex << u;
    entries += table[u] != 0;
  }
  EXPECT_EQ(entries, static_cast<int>(want.size()));
}

TEST(PunctuationTest, MapTablesHoldExactlyTheirEntries) {
  ExpectTable(BuildVerticalToHorizontalMap(), kVerticalToHorizontal);
  ExpectTable(BuildHorizontalToVerticalMap(), kHorizontalToVertical);
}

// Names of UnicodeData.txt, from the Debian package unicode-data.
std::map<int, std::string> ReadUnicodeNames() {
  std::vector<uint8_t> bytes;
  std::map<int, std::string> names;
  // An unreadable file gives an empty map, which the caller takes as the sign to skip.
  if (!orvi::ReadWholeFile(orvi::GetFileSystem(), "/usr/share/unicode/UnicodeData.txt", &bytes)) return names;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  for (std::string line; std::getline(in, line);) {
    // The fields are separated by ';': the code point in hex, then the name. The line "0028;LEFT
    // PARENTHESIS;..." gives 0x28 and "LEFT PARENTHESIS".
    const size_t a = line.find(';'), b = line.find(';', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    names[std::stoi(line.substr(0, a), nullptr, 16)] = line.substr(a + 1, b - a - 1);
  }
  return names;
}

// Every vertical form is the presentation form of the horizontal unit of the same name,
// except for the listed pairs, where the system chose a different partner.
TEST(PunctuationTest, MapEntriesAgreeWithUnicodeNames) {
  const std::map<int, std::string> names = ReadUnicodeNames();
  if (names.empty()) GTEST_SKIP() << "UnicodeData.txt not installed";
  // True when the vertical unit's name is the horizontal one's behind the fixed prefix. "FULLWIDTH
  // ", ten characters, is dropped first, so U+FF08 and '(' both count as "LEFT PARENTHESIS" and
  // match U+FE35.
  auto sameName = [&](int vertical, int horizontal) {
    std::string h = names.at(horizontal);
    if (h.rfind("FULLWIDTH ", 0) == 0) h.erase(0, 10);
    return names.at(vertical) == "PRESENTATION FORM FOR VERTICAL " + h;
  };
  const std::set<int> otherV = {0xFE3B, 0xFE3C, 0xFE31};  // '[', ']', '-'
  for (auto [v, h] : kVerticalToHorizontal) {
    EXPECT_EQ(names.at(v).rfind("PRESENTATION FORM FOR VERTICAL ", 0), 0u) << std::hex << v;
    // An equality, not an implication: a listed exception must really differ in name, so an entry
    // left in the list after its pair changes makes the test fail.
    EXPECT_EQ(sameName(v, h), otherV.count(v) == 0) << std::hex << v;
  }
  // Listed by horizontal unit this time, because U+FE31 is reached both from U+2014, whose name
  // agrees, and from '-', whose name does not.
  const std::set<int> otherH = {0x201C, 0x201D, 0x2018, 0x2019, 0x005B, 0x005D, 0x002D};  // quotes, '[', ']', '-'
  for (auto [h, v] : kHorizontalToVertical) {
    EXPECT_EQ(names.at(v).rfind("PRESENTATION FORM FOR VERTICAL ", 0), 0u) << std::hex << v;
    EXPECT_EQ(sameName(v, h), otherH.count(h) == 0) << std::hex << h;
  }
}

TEST(PunctuationTest, MapCharsThroughTable) {
  const CPunctMap toHorizontal = BuildVerticalToHorizontalMap();
  EXPECT_EQ(MapCharsThroughTable(toHorizontal.get(), u"\uFE31"), CString(u"-"));
  // U+4E2D and 'x' have no entry and must come through untouched between the replaced brackets.
  EXPECT_EQ(MapCharsThroughTable(toHorizontal.get(), u"\uFE41\u4E2D\uFE42x"), CString(u"\u300C\u4E2D\u300Dx"));
  const CPunctMap toVertical = BuildHorizontalToVerticalMap();
  EXPECT_EQ(MapCharsThroughTable(toVertical.get(), u"\u201C(a)\u201D"), CString(u"\uFE41\uFE35a\uFE36\uFE42"));
  EXPECT_EQ(MapCharsThroughTable(nullptr, u"\uFE31"), CString(u"\uFE31"));
  EXPECT_EQ(MapCharsThroughTable(toVertical.get(), u""), CString(u""));
}

}  // namespace
