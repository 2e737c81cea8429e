/*
 * Pins down the exact bytes, lengths, types and statuses that the body setters leave behind.
 * Bodies are compared as hex text or as whole strings, so that byte order and terminators show up
 * in a failure. The last tests cover reading raw bytes as text and the independence of the stored
 * request.
 */
#include "service/server/server_response.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Hex(const BYTE* data, int length) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < length; ++i) {
    if (i) out += ' ';
    // The high half comes first, so the byte 0x2D prints as "2D".
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

// The body's bytes including what follows the counted length (the terminator).
std::string BodyHex(const CServerResponse& response, int extra) {
  // The extra bytes lie beyond the counted length, so a caller may ask only for what the setter is
  // known to have stored there: 2 after SetBody.
  return response.GetBody() ? Hex(response.GetBody(), response.GetBodyLength() + extra) : "(null)";
}

CServerRequest RequestWith(const CString& encoding) {
  CServerRequest request;
  // An empty encoding leaves the parameter unset, which tests the request that names no encoding
  // at all.
  if (!encoding.IsEmpty()) request.SetParam(u"encoding", encoding);
  return request;
}

TEST(ServerResponse, ConstructedEmpty) {
  // The braces matter: with empty parentheses instead, this line would declare a function.
  CServerResponse response(CServerRequest{});
  EXPECT_EQ(response.GetContentType(), u"text/xml");
  EXPECT_EQ(response.GetBody(), nullptr);
  EXPECT_EQ(response.GetBodyLength(), 0);
  EXPECT_EQ(response.GetStatus(), 0);
  EXPECT_EQ(response.GetTemplateName(), u"");
  EXPECT_EQ(response.Process(), 0);
  EXPECT_EQ(response.GetBodyText(), u"");
}

TEST(ServerResponse, TextBodies) {
  struct Case {
    CString text;
    int length;
    const char* bytes;  // with the terminator
  };
  // The lengths count bytes, not characters: U+1F600 takes two units, D83D and DE00, and so 4
  // bytes. The empty text still has its zero unit, although its length is 0.
  const Case cases[] = {
      {u"A", 2, "41 00 00 00"},
      {u"中a", 4, "2D 4E 61 00 00 00"},
      {u"\U0001F600", 4, "3D D8 00 DE 00 00"},
      {u"", 0, "00 00"},
  };
  for (const Case& c : cases) {
    CServerResponse response(CServerRequest{});
    response.SetBody(-7, c.text, u"text/plain");
    EXPECT_EQ(response.GetBodyLength(), c.length) << c.text;
    EXPECT_EQ(BodyHex(response, 2), c.bytes) << c.text;
    EXPECT_EQ(response.GetContentType(), u"text/plain");
    EXPECT_EQ(response.GetStatus(), -7);
    EXPECT_EQ(response.GetBodyText(), c.text);
  }
}

TEST(ServerResponse, XmlBodies) {
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
  struct Case {
    const char16_t* encoding;
    CString xml;
    const char16_t* type;
    std::string utf8;  // the UTF-8 body without its zero byte; empty for UTF-16 bodies
  };
  // Only "utf16" in any case selects UTF-16; "utf-16" with a hyphen does not match and gives
  // UTF-8. The last rows keep the text as it is, because a leading space hides the declaration or
  // its end is absent.
  const Case cases[] = {
      {u"utf16", u"<a>中</a>", u"text/xml", ""},
      {u"UTF16", u"<a>中</a>", u"text/xml", ""},
      {u"Utf16", u"", u"text/xml", ""},
      {u"", u"<a>中</a>", u"text/xml-utf8", declaration + "<a>\xE4\xB8\xAD</a>"},
      {u"utf-16", u"<a>\U0001F600</a>", u"text/xml-utf8", declaration + "<a>\xF0\x9F\x98\x80</a>"},
      {u"utf8", u"", u"text/xml-utf8", declaration},
      // The document's own declaration goes, once, with its line break.
      {u"", u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<data>中</data>\r\n", u"text/xml-utf8",
       declaration + "<data>\xE4\xB8\xAD</data>\r\n"},
      {u"", u"<?xml version=\"1.0\" encoding=\"utf-16\" ?>\n<?xml x?><a/>", u"text/xml-utf8",
       declaration + "<?xml x?><a/>"},
      {u"", u" <?xml version=\"1.0\"?><a/>", u"text/xml-utf8", declaration + " <?xml version=\"1.0\"?><a/>"},
      {u"", u"<?xml unended", u"text/xml-utf8", declaration + "<?xml unended"},
  };
  for (const Case& c : cases) {
    CServerResponse response(RequestWith(c.encoding));
    response.SetXmlBody(3, c.xml);
    EXPECT_EQ(response.GetContentType(), c.type) << CString(c.encoding);
    EXPECT_EQ(response.GetStatus(), 3);
    // An empty string can mark the UTF-16 rows because a UTF-8 body has at least the declaration.
    if (c.utf8.empty()) {
      EXPECT_EQ(response.GetBodyLength(), 2 * c.xml.GetLength());
      EXPECT_EQ(response.GetBodyText(), c.xml);
    } else {
      // The one byte more is the terminator, which this form counts.
      ASSERT_EQ(response.GetBodyLength(), static_cast<int>(c.utf8.size()) + 1) << CString(c.encoding);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(response.GetBody()), response.GetBodyLength()),
                c.utf8 + '\0');
    }
  }
}

TEST(ServerResponse, RawBodiesAreReadWithinTheirBuffer) {
  CServerResponse response(CServerRequest{});
  // Three bytes hold one whole unit, 41 00, so the text is "A" and the odd byte 42 is not read.
  response.SetBodyBytes({0x41, 0x00, 0x42}, u"image/bmp");
  EXPECT_EQ(response.GetBodyLength(), 3);
  EXPECT_EQ(response.GetContentType(), u"image/bmp");
  EXPECT_EQ(response.GetBodyText(), u"A");
  response.SetBodyBytes({}, u"image/bmp");
  EXPECT_EQ(response.GetBody(), nullptr);
  EXPECT_EQ(response.GetBodyText(), u"");
}

TEST(ServerResponse, KeepsItsOwnRequest) {
  CServerRequest request;
  request.SetParam(u"a", u"1");
  CServerResponse response(request);
  // The change comes after construction, so a response that merely referred to the request would
  // now see "2".
  request.SetParam(u"a", u"2");
  EXPECT_EQ(response.GetRequest().GetParam(u"a"), u"1");
}

}  // namespace
