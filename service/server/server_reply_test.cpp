/*
 * Checks that no character of a requested file name can end the quoted header value or start a new
 * header line, first on the name function alone and then through the choice of the reply kind.
 */
#include "service/server/server_reply.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerReplyTest, DownloadFileNamesCannotBreakTheHeader) {
  struct Case {
    CString requested;
    CString name;
  };
  const Case cases[] = {
      {u"a.csv", u"a.csv"},
      {u"", u"Stat.txt"},
      {u"\u7D71\u8A08 2011.txt", u"\u7D71\u8A08 2011.txt"},
      {u"x\"\r\nSet-Cookie: a=b\".txt", u"xSet-Cookie: a=b.txt"},
      {u"../../etc/passwd", u"....etcpasswd"},
      {u"..\\boot.ini", u"..boot.ini"},
      {u"a\tb\x7F\x01.txt", u"ab.txt"},
      {u"\"\"", u"Stat.txt"},
      {u"/..", u"Stat.txt"},
      {u".", u"Stat.txt"},
      {u"it's.txt", u"it's.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeDownloadFileName(c.requested), c.name) << c.requested;
  }

  // The download parameter wins over the image/png type, and the name loses its quotation mark,
  // line break and slash on the way into the header.
  CServerRequest request;
  request.SetParam(u"download", u"TRUE");
  request.SetParam(u"downloadFile", u"a\"\r\nb/c.csv");
  CString type;
  ReplyForm form = ReplyForm::kBytes;
  EXPECT_EQ(ChooseReplyKind(request, u"image/png", &type, &form), ReplyKind::kDownload);
  EXPECT_EQ(type, u"Content-Disposition: attachment; filename=\"abc.csv\"\r\n");
  EXPECT_EQ(form, ReplyForm::kUtf8Text);
}

}  // namespace
