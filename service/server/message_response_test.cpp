/*
 * Checks which content type and body a message gets for each client type and encoding, that
 * Process hands back the given status, and the exact text of the error page. Requests are built in
 * memory by RequestWith, so no server is needed.
 */
#include "service/server/message_response.h"

#include <gtest/gtest.h>

#include "common/status_codes.h"

namespace {

// An empty argument leaves its parameter unset, so the empty table entries stand for a request
// without it.
CServerRequest RequestWith(const CString& clientType, const CString& encoding) {
  CServerRequest request;
  if (!clientType.IsEmpty()) request.SetParam(u"client_type", clientType);
  if (!encoding.IsEmpty()) request.SetParam(u"encoding", encoding);
  return request;
}

TEST(MessageResponse, FormByClientType) {
  struct Case {
    const char16_t* clientType;
    const char16_t* encoding;
    const char16_t* type;
  };
  // "Reader" and "web_reader" show that the match with "reader" is exact. The encoding matters
  // only for the XML form.
  const Case cases[] = {
      {u"reader", u"", u"text/html"},         {u"reader", u"utf16", u"text/html"}, {u"Reader", u"utf16", u"text/xml"},
      {u"web_reader", u"", u"text/xml-utf8"}, {u"", u"utf16", u"text/xml"},        {u"", u"", u"text/xml-utf8"},
  };
  const CString message = u"<message type='success'>操作成功！</message>";
  for (const Case& c : cases) {
    CMessageResponse response(RequestWith(c.clientType, c.encoding), 0, message);
    EXPECT_EQ(response.GetContentType(), c.type) << CString(c.clientType) << "/" << CString(c.encoding);
    // For the UTF-8 form only the type and the status are checked.
    if (CString(c.type) != u"text/xml-utf8") {
      EXPECT_EQ(response.GetBodyText(), message);
      // Two bytes for each UTF-16 unit and no terminator: 39 units make 78 bytes.
      EXPECT_EQ(response.GetBodyLength(), 2 * message.GetLength());
    }
    EXPECT_EQ(response.Process(), 0);
  }
}

TEST(MessageResponse, ProcessReturnsTheStatus) {
  CMessageResponse refused(RequestWith(u"", u"utf16"), status::kSessionTimedOut,
                           u"<message type='timeout'>x</message>");
  EXPECT_EQ(refused.Process(), status::kSessionTimedOut);
  // Asked twice to show that the call does not use the status up.
  EXPECT_EQ(refused.Process(), status::kSessionTimedOut);
}

TEST(MessageResponse, ErrorPage) {
  std::unique_ptr<CMessageResponse> page =
      CMessageResponse::ErrorPage(RequestWith(u"", u""), status::kBadParameter, kBadRequestMessage);
  EXPECT_EQ(page->Process(), status::kBadParameter);
  EXPECT_EQ(page->GetContentType(), u"text/html");
  const CString html =
      u"<body BGCOLOR=\"#b9cce1\"><p>&nbsp;</p><p>&nbsp;</p><p>&nbsp;</p><p>&nbsp;</p>"
      u"<p align = \"center\" >輸入的關鍵詞太長或不正確的請求</p></body>";
  EXPECT_EQ(page->GetBodyText(), html);
  EXPECT_EQ(page->GetBodyLength(), 2 * html.GetLength());

  // A "reader" request gets the same page, so its form does not depend on the client type.
  page = CMessageResponse::ErrorPage(RequestWith(u"reader", u""), status::kUserLoggedIn, u"a<b&c");
  EXPECT_EQ(page->GetBodyText(),
            u"<body BGCOLOR=\"#b9cce1\"><p>&nbsp;</p><p>&nbsp;</p><p>&nbsp;</p><p>&nbsp;</p>"
            u"<p align = \"center\" >a&lt;b&amp;c</p></body>");
}

}  // namespace
