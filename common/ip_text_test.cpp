#include "common/ip_text.h"

#include <gtest/gtest.h>

namespace {

TEST(IpTextTest, MostSignificantByteFirst) {
  EXPECT_EQ(TextToIp(u"10.1.2.3"), 0x0A010203u);
  EXPECT_EQ(IpToText(0x7F000001u), CString(u"127.0.0.1"));
  EXPECT_EQ(IpToText(0xFFFFFFFFu), CString(u"255.255.255.255"));
  EXPECT_EQ(IpToText(0), CString(u"0.0.0.0"));
}

TEST(IpTextTest, TextToIpIsUnchecked) {
  // 3 * 256 + 256 = 1024, which is 0x0400 in the low two bytes.
  EXPECT_EQ(TextToIp(u"1.2.3.256"), 0x01020400u);  // carries into the next byte
  EXPECT_EQ(TextToIp(u" 1.2.3.4xyz"), 0x01020304u);
  EXPECT_EQ(TextToIp(u"1.2.3"), 0u);
  EXPECT_EQ(TextToIp(u""), 0u);
  // The -1 wraps to 0xFFFFFFFF, and three multiplications by 256 leave only its low byte, at the
  // top.
  EXPECT_EQ(TextToIp(u"-1.0.0.0"), 0xFF000000u);
}

TEST(IpTextTest, IsIpTextWantsCanonicalText) {
  // The entry 4294967296 is 2^32, which would pass for 0 if reading wrapped and nothing compared
  // the text.
  const struct {
    const char16_t* text;
    bool ok;
  } cases[] = {
      {u"10.1.2.3", true},          {u"0.0.0.0", true},   {u"255.255.255.255", true}, {u"10.01.2.3", false},
      {u"10.1.2.256", false},       {u"-1.2.3.4", false}, {u"+1.2.3.4", false},       {u" 1.2.3.4", false},
      {u"1.2.3.4 ", false},         {u"1. 2.3.4", false}, {u"1.2.3", false},          {u"1.2.3.4.5", false},
      {u"4294967296.0.0.0", false}, {u"", false},         {u"a.b.c.d", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsIpText(c.text), c.ok) << CString(c.text);
}

TEST(IpTextTest, TextToIpCheckedRefusesWhatWouldShiftARange) {
  uint32_t address = 7;
  EXPECT_TRUE(TextToIpChecked(u"192.168.0.1", &address));
  EXPECT_EQ(address, 0xC0A80001u);
  address = 7;
  EXPECT_FALSE(TextToIpChecked(u"1.2.3.256", &address));
  EXPECT_FALSE(TextToIpChecked(u"1.2.3", &address));
  EXPECT_EQ(address, 7u);
}

}  // namespace
