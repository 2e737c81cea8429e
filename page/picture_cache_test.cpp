#include "page/picture_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "page/display_settings.h"
#include "page/picture_test_support.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/recording_dc.h"

namespace {

using orvi::test::CPictureSource;
using orvi::test::PictureFixture;

const CString kBookPicture = u"request~ZPM_DATA@template~XML@doi~book/p1@";

class PictureCacheTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }
  void SetUp() override { m_cache.Init(&m_source, u"book", false, &m_settings); }

  CDisplaySettings m_settings;
  CPictureSource m_source;
  CPageImageCache m_cache;
};

TEST_F(PictureCacheTest, EachPictureIsFetchedOnceUnderItsFullName) {
  m_source.replies[kBookPicture] = PictureFixture("page.bmp");
  m_source.replies[u"request~ZPM_DATA@template~XML@doi~other/p2@"] = PictureFixture("page_g4_ii.tif");
  m_cache.SetZoom(2.5);
  CPageImage* first = m_cache.GetImage(u"p1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetName(), u"book/p1");
  EXPECT_EQ(first->GetZoom(), 2.5);
  EXPECT_EQ(first->GetBitmap()->GetWidth(), 16);
  // The bare and the full name are one picture.
  EXPECT_EQ(m_cache.GetImage(u"p1"), first);
  EXPECT_EQ(m_cache.GetImage(u"book/p1"), first);
  // A name with "/" is asked for as it is; names compare exactly.
  CPageImage* second = m_cache.GetImage(u"other/p2");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(m_cache.GetImage(u"other/P2"), nullptr);
  EXPECT_EQ(m_source.requests, (std::vector<CString>{kBookPicture, u"request~ZPM_DATA@template~XML@doi~other/p2@",
                                                     u"request~ZPM_DATA@template~XML@doi~other/P2@"}));
}

TEST_F(PictureCacheTest, AFailedLoadIsAskedForAgain) {
  const std::vector<BYTE> good = PictureFixture("page.bmp");
  // Refused by the service, then an empty reply, then a damaged one: nothing is kept.
  EXPECT_EQ(m_cache.GetImage(u"p1"), nullptr);
  m_source.replies[kBookPicture] = {};
  EXPECT_EQ(m_cache.GetImage(u"p1"), nullptr);
  m_source.replies[kBookPicture] = std::vector<BYTE>(good.begin(), good.begin() + 70);
  EXPECT_EQ(m_cache.GetImage(u"p1"), nullptr);
  m_source.replies[kBookPicture] = good;
  CPageImage* picture = m_cache.GetImage(u"p1");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(m_cache.GetImage(u"p1"), picture);
  EXPECT_EQ(m_source.requests, std::vector<CString>(4, kBookPicture));

  CPageImageCache unconnected;
  EXPECT_EQ(unconnected.GetImage(u"p1"), nullptr);
}

// A page may name any number of large pictures: what they take decoded is bounded together, and
// a picture refused for the bound is not asked for on every paint.
TEST_F(PictureCacheTest, ThePagesPicturesAreBoundedTogether) {
  const std::vector<BYTE> scan = orvi::test::A4Group4Tiff();
  const int64_t scanBytes = int64_t{620} * 7016;
  m_cache.Init(&m_source, u"book", false, &m_settings, 2 * scanBytes + 100);
  for (const char16_t* name : {u"s1", u"s2", u"s3"}) m_source.replies[PictureRequest(CString(u"book/") + name)] = scan;
  m_source.replies[kBookPicture] = PictureFixture("page.bmp");
  ASSERT_NE(m_cache.GetImage(u"s1"), nullptr);
  ASSERT_NE(m_cache.GetImage(u"s2"), nullptr);
  EXPECT_EQ(m_cache.GetImage(u"s3"), nullptr);
  EXPECT_EQ(m_cache.GetImage(u"s3"), nullptr);
  EXPECT_EQ(m_cache.GetPictureBytes(), 2 * scanBytes);
  // A small picture still fits in what is left.
  EXPECT_NE(m_cache.GetImage(u"p1"), nullptr);
  EXPECT_EQ(std::count(m_source.requests.begin(), m_source.requests.end(), PictureRequest(u"book/s3")), 1);
}

// A picture on a disc is kept without a bitmap so its prompt draws without asking the service
// on every paint; a refresh drops it, so the next paint asks again (the disc may be in now).
TEST_F(PictureCacheTest, DiscReplyKeepsItsPromptUntilRefresh) {
  m_source.replies[kBookPicture] = PictureFixture("disc.dat");
  CPageImage* picture = m_cache.GetImage(u"p1");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetBitmap(), nullptr);
  EXPECT_EQ(picture->GetDiscPrompt(), u"请插入［第三盘］,然后刷新!");
  EXPECT_EQ(m_cache.GetImage(u"p1"), picture);
  EXPECT_EQ(m_source.requests.size(), 1u);

  CRecordingDC dc;
  dc.SetTextColor(0x0000FF);
  EXPECT_TRUE(picture->DrawScaled(&dc, 2.0, 0, 0, 100, 50));  // no bitmap: nothing
  picture->DrawDiscPrompt(&dc, 2.0, RECT{10, 0, 110, 51});
  ASSERT_EQ(dc.GetRecords().size(), 1u);
  const CDrawRecord& text = dc.GetRecords()[0];
  EXPECT_EQ(text.text, picture->GetDiscPrompt());
  EXPECT_EQ(text.from, (POINT{120, 51}));  // the centre of (20, 0, 220, 102)
  EXPECT_EQ(text.textColor, 0xFFFFFFu);
  EXPECT_EQ(dc.GetTextColor(), 0x0000FFu);

  m_source.replies[kBookPicture] = PictureFixture("page_mm.tif");
  EXPECT_TRUE(m_cache.RefreshColours());
  CPageImage* loaded = m_cache.GetImage(u"p1");
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(loaded->GetBitmap(), nullptr);
  EXPECT_EQ(m_source.requests.size(), 2u);
}

// Page XML names the pictures; a name cannot add or override request pairs.
TEST_F(PictureCacheTest, NamesTravelAsOneEscapedValue) {
  const struct {
    CString name;
    CString request;
  } cases[] = {
      {u"p@user~admin@request~ZPM_USER",
       u"request~ZPM_DATA@template~XML@doi~book/p%u0040user%u007Eadmin%u0040request%u007EZPM_USER@"},
      {u"x/a~b=c", u"request~ZPM_DATA@template~XML@doi~x/a%u007Eb%u003Dc@"},
      {u"x/%u0040\n", u"request~ZPM_DATA@template~XML@doi~x/%u0025u0040%u000A@"},
  };
  for (const auto& c : cases) {
    m_source.requests.clear();
    EXPECT_EQ(m_cache.GetImage(c.name), nullptr);
    ASSERT_EQ(m_source.requests.size(), 1u);
    EXPECT_EQ(m_source.requests[0], c.request);
  }
}

}  // namespace
