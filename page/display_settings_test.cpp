/*
 * Checks loading of display settings from golden files and from small files written on the spot,
 * and then the lookups that rest on them. Apart from the last test each one uses settings objects
 * of its own, so nothing passes between tests through the process-wide instance. Expected colours
 * are compared as texts, cursors as bare handle values, and glyph positions against a second
 * rasteriser.
 */
#include "page/display_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/color_text.h"
#include "page/glyph_rasterizer.h"
#include "platform/gui/font_substitutions.h"
#include "platform/gui/gui_application.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::SourceDir;
using orvi::test::TempFolder;
using orvi::test::WriteFileBytes;

CString Golden(const std::string& name) { return CString::FromUtf8(SourceDir() + "/page/testdata/" + name); }

// The thirteen colours of kinds 0..12 as ColorToText writes them.
std::vector<CString> Colours(const CDisplaySettings& settings) {
  // ColorToText turns 0x0000FFFF into "FFFF00", the red-first order in which the scheme attributes
  // are written, so the expected lists can be compared with the file by eye.
  std::vector<CString> texts;
  for (int kind = 0; kind < CDisplaySettings::kColorCount; ++kind)
    texts.push_back(ColorToText(settings.GetColor(kind)));
  return texts;
}

// Cursor handles the settings only pass on, never use.
HCURSOR FakeCursor(int n) { return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x1000 + 16 * n)); }

TEST(DisplaySettings, LoadReadsTheDefaultSchemeOfTheCodePage) {
  CDisplaySettings settings;
  ASSERT_EQ(settings.Load(Golden("context.xml"), 936, nullptr, 0, 0), 1);
  EXPECT_EQ(Colours(settings),
            (std::vector<CString>{u"E0E0E0", u"001020", u"606060", u"000000", u"C0C0C0", u"FFFF00", u"800000",
                                  u"FFFFFF", u"001020", u"80C0FF", u"001020", u"FF8080", u"001020"}));
  EXPECT_EQ(settings.GetColor(CDisplaySettings::kMatch), 0x0000FFFFu);  // red and green in the low bytes
  // Kinds just past the end, negative and extreme all give kind 0's colour; INT32_MIN covers the
  // conversion to unsigned in GetColor.
  for (const int kind : {13, -1, 1000, INT32_MIN}) EXPECT_EQ(settings.GetColor(kind), 0x00E0E0E0u) << kind;
  EXPECT_EQ(settings.GetPictureColourMode(), CDisplaySettings::kWhiteOnBlack);
  EXPECT_EQ(settings.GetFontName(), u"Noto Serif CJK SC");
  EXPECT_EQ(settings.GetCjkbFont(), kSupplementaryFace);  // no cjkb_font in the file
  EXPECT_EQ(settings.GetSettingsPath(), Golden("context.xml"));
}

// No Windows face holds the extensions beyond the BMP: without a file, and in the settings a
// new user starts with, they are drawn in the supplementary face.
TEST(DisplaySettings, CharactersBeyondTheBmpUseTheSupplementaryFaceByDefault) {
  CDisplaySettings settings;
  // No file has been loaded yet, so this is the path where GetCjkbFont has no document to read.
  EXPECT_EQ(settings.GetCjkbFont(), kSupplementaryFace);
  ASSERT_EQ(settings.Load(CString::FromUtf8(SourceDir() + "/etc/context.xml"), 936, nullptr, 0, 0), 1);
  EXPECT_EQ(settings.GetCjkbFont(), kSupplementaryFace);
}

// Code page 950's list names scheme 5, which is missing: the first item serves, with a
// five-digit colour and a missing one read as black. 932 has no list: colours stay.
TEST(DisplaySettings, LoadFallsBackToTheFirstSchemeAndKeepsColoursWithoutAList) {
  CDisplaySettings settings;
  const std::vector<CString> builtIn = Colours(settings);
  EXPECT_EQ(builtIn[0], u"000000");
  EXPECT_EQ(builtIn[1], u"FFFFFF");
  // Code page 932 has to come before 950: the built-in colours can be seen to survive only while
  // no scheme has been applied. The text face changes all the same, since it does not hang on the
  // list.
  ASSERT_EQ(settings.Load(Golden("context.xml"), 932, nullptr, 0, 0), 1);
  EXPECT_EQ(Colours(settings), builtIn);
  EXPECT_EQ(settings.GetPictureColourMode(), CDisplaySettings::kBlackOnWhite);
  EXPECT_EQ(settings.GetFontName(), u"Noto Serif CJK SC");

  ASSERT_EQ(settings.Load(Golden("context.xml"), 950, nullptr, 0, 0), 1);
  // The two "000000" entries, kinds 2 and 12, are the unusable values. The built-in colours there
  // were 808080 and FFFFFF, so black shows that they were overwritten and not kept.
  EXPECT_EQ(Colours(settings),
            (std::vector<CString>{u"102030", u"F0E8D0", u"000000", u"FFFFFF", u"303030", u"C00000", u"FFE0E0",
                                  u"102030", u"F0E8D0", u"204080", u"F0E8D0", u"800000", u"000000"}));
  EXPECT_EQ(settings.GetPictureColourMode(), CDisplaySettings::kSchemeColours);
}

TEST(DisplaySettings, AFailedLoadKeepsEverythingButCursorsAndBitmapId) {
  TempFolder temp;
  // The elements are never closed, so the file does not parse; its font 'x' would show up below if
  // any part of it were used.
  ASSERT_TRUE(WriteFileBytes(temp.Join("bad.xml"), "<config><layout font='x'>"));
  CDisplaySettings settings;
  ASSERT_EQ(settings.Load(Golden("context_written.xml"), 936, nullptr, 0, 0), 1);
  const std::vector<CString> colours = Colours(settings);
  // This golden file names a cjkb_font that differs from the default, which lets the check after a
  // failed Load tell the earlier file from the fallback.
  EXPECT_EQ(settings.GetCjkbFont(), u"Noto Sans CJK SC");

  const HCURSOR cursors[8] = {FakeCursor(0), FakeCursor(1), FakeCursor(2), FakeCursor(3),
                              FakeCursor(4), FakeCursor(5), FakeCursor(6), FakeCursor(7)};
  // Covers a file that is not there and one that is malformed. Both return 0, yet the cursors and
  // the bitmap id 7 are taken, because Load stores them before it opens the file.
  for (const std::string& name : {temp.Join("missing.xml"), temp.Join("bad.xml")}) {
    EXPECT_EQ(settings.Load(CString::FromUtf8(name), 936, cursors, 7, 0), 0) << name;
    EXPECT_EQ(Colours(settings), colours);
    EXPECT_EQ(settings.GetPictureColourMode(), CDisplaySettings::kWhiteOnBlack);
    EXPECT_EQ(settings.GetFontName(), u"Noto Serif CJK SC");
    EXPECT_EQ(settings.GetSettingsPath(), Golden("context_written.xml"));
    EXPECT_EQ(settings.GetCjkbFont(), u"Noto Sans CJK SC");  // still the earlier file
    EXPECT_EQ(settings.GetPageMarkBitmapId(), 7);
    EXPECT_EQ(settings.GetCursor(12), FakeCursor(5));
  }
}

// Start-up hands over the cursors with the third and fourth exchanged in place.
TEST(DisplaySettings, CursorKindsMapToTheSwappedTable) {
  CDisplaySettings settings;
  // Before any Load the handles are null.
  EXPECT_EQ(settings.GetCursor(12), nullptr);
  const HCURSOR cursors[8] = {FakeCursor(0), FakeCursor(1), FakeCursor(2), FakeCursor(3),
                              FakeCursor(4), FakeCursor(5), FakeCursor(6), FakeCursor(7)};
  settings.Load(Golden("context.xml"), 936, cursors, 0, 0);
  // Each row joins two steps, kind to index and index to the caller's position. Kind 4 has index
  // 2, which holds the handle passed at 3; kind 5 has index 3, which holds the one passed at 2.
  // Kinds 9, 10, 12, 14 and -1 all end at 5.
  const struct {
    int kind;
    int passed;  // position in the array handed to Load
  } cases[] = {{0, 0}, {2, 0},  {1, 1},  {3, 1}, {4, 3},  {6, 3},  {5, 2},  {7, 2},
               {8, 4}, {11, 6}, {13, 7}, {9, 5}, {10, 5}, {12, 5}, {14, 5}, {-1, 5}};
  for (const auto& c : cases) EXPECT_EQ(settings.GetCursor(c.kind), FakeCursor(c.passed)) << c.kind;
  settings.Load(Golden("context.xml"), 936, nullptr, 0, 0);  // no cursors: the old ones stay
  EXPECT_EQ(settings.GetCursor(12), FakeCursor(5));
}

// Values a hand-edited file may hold: picture modes outside 1..3 and faces left empty.
TEST(DisplaySettings, LoadReadsOddValuesSoundly) {
  TempFolder temp;
  // Image values 0, 4 and empty must all read as mode 1. The last row has no layout element at
  // all, so the face lookup also runs on a missing node.
  const struct {
    const char* image;
    const char* layout;
    int mode;
    const char16_t* face;
  } cases[] = {
      {"3", "<layout font='楷体'/>", 3, u"楷体"},
      {"0", "<layout/>", 1, u"宋体"},
      {"4", "<layout font=''/>", 1, u"宋体"},
      {"", "", 1, u"宋体"},
  };
  for (const auto& c : cases) {
    const std::string path = temp.Join("context.xml");
    ASSERT_TRUE(
        WriteFileBytes(path, std::string("<config>") + c.layout +
                                 "<combo><items id='1019' lang='936'><item normal='0' forground='ff0000' image='" +
                                 c.image + "'/></items></combo></config>"));
    // New settings for each row, so that a value left by the row before cannot make a check pass.
    CDisplaySettings settings;
    ASSERT_EQ(settings.Load(CString::FromUtf8(path), 936, nullptr, 0, 0), 1);
    EXPECT_EQ(settings.GetPictureColourMode(), c.mode) << c.image;
    EXPECT_EQ(settings.GetFontName(), c.face) << c.layout;
    EXPECT_EQ(settings.GetColor(0), 0xFFu);  // "default" missing reads as 0; lower-case digits
  }
}

TEST(DisplaySettings, PunctuationTablesTakeOnlyIndexesZeroToThree) {
  CDisplaySettings settings;
  CPunctMap table = BuildVerticalToHorizontalMap();
  // Taken before the move, after which table no longer holds the pointer. Finding the same address
  // again below shows that the settings keep the table itself and not a copy.
  const uint16_t* raw = table.get();
  EXPECT_EQ(settings.SetPunctuationTable(3, std::move(table)), 3);
  EXPECT_EQ(settings.GetPunctuationTable(3), raw);
  EXPECT_EQ(settings.SetPunctuationTable(4, BuildVerticalToHorizontalMap()), 4);
  EXPECT_EQ(settings.SetPunctuationTable(-1, BuildVerticalToHorizontalMap()), -1);
  // Only index 3 was filled. The tables offered at 4 and -1 were dropped and did not land in
  // another slot.
  for (const int index : {-1, 0, 1, 2, 4}) EXPECT_EQ(settings.GetPunctuationTable(index), nullptr) << index;
}

TEST(DisplaySettings, GlyphInkBoxAsksTheRasteriserWithTheTextFaceUnlessOneIsGiven) {
  EnsureGuiApplication();
  CDisplaySettings settings;
  ASSERT_EQ(settings.Load(Golden("context.xml"), 936, nullptr, 0, 0), 1);
  // The expected points are computed here and not written down, so the test does not depend on the
  // exact shapes in the installed fonts.
  CGlyphRasterizer reference;
  for (const char16_t ch : {u'\u3002', u'!', u'\u4E00'}) {
    // The empty face must resolve to the loaded text face. The second call gives a face, a smaller
    // cell that starts at x = 10 and horizontal layout, so a mixed-up argument would show.
    EXPECT_EQ(settings.GetGlyphInkBox(ch, RECT{0, 0, 100, 100}, true, u"", 100),
              reference.AlignGlyph(u"Noto Serif CJK SC", ch, 0, 0, 100, 100, true, 100));
    EXPECT_EQ(settings.GetGlyphInkBox(ch, RECT{10, 0, 60, 50}, false, u"Noto Sans CJK SC", 50),
              reference.AlignGlyph(u"Noto Sans CJK SC", ch, 10, 0, 60, 50, false, 50));
  }
}

TEST(DisplaySettings, TheInstanceLivesUntilReleased) {
  CDisplaySettings* first = CDisplaySettings::GetInstance();
  EXPECT_EQ(CDisplaySettings::GetInstance(), first);
  EXPECT_EQ(first->GetFontName(), u"");
  ASSERT_EQ(first->Load(Golden("context.xml"), 936, nullptr, 0, 0), 1);
  CDisplaySettings::ReleaseInstance();
  // The state is compared and not the address, since a new object may be placed where the old one
  // was. The empty face shows that the loaded settings are gone.
  EXPECT_EQ(CDisplaySettings::GetInstance()->GetFontName(), u"");
  CDisplaySettings::ReleaseInstance();
}

}  // namespace
