/*
 * Turns a handler's response into the reply's kind, content type and owned buffer. ChooseReplyKind
 * settles the first two and a form from the request and the response's type, and the filler for
 * that form then builds the bytes. The text forms end in a zero unit that the length includes, and
 * put the not-found page in place of an empty body; the byte form copies the body as it is. The
 * kind and content type are handed over only once the buffer is filled.
 */
#include "service/server/server_reply.h"

#include <climits>
#include <cstring>
#include <string>

#include "common/file_util.h"
#include "common/status_codes.h"
#include "platform/byte_order.h"
#include "service/client/reply_text.h"

namespace {

bool Is(const CString& type, std::u16string_view name) { return type.CompareNoCase(name) == 0; }

bool BeginsNoCase(const CString& type, std::u16string_view prefix) {
  return type.GetLength() >= static_cast<int>(prefix.size()) &&
         type.Left(static_cast<int>(prefix.size())).CompareNoCase(prefix) == 0;
}

// The page that stands in for an empty text answer; empty when it cannot be read.
CString NotFoundPage(const CString& programFolder) {
  // Without a folder the path would be relative and depend on the current directory.
  if (programFolder.IsEmpty()) return {};
  return ReadUnicodeTextFile(programFolder + u"xslt/message_notfind.htm");
}

// A new buffer of n bytes, the first count copied from data, the rest zero.
std::unique_ptr<BYTE[]> CopyWithZeros(const void* data, size_t count, size_t n) {
  auto buffer = std::make_unique<BYTE[]>(n);  // value-initialised: zero
  if (count > 0) std::memcpy(buffer.get(), data, count);
  return buffer;
}

// Each filler returns false, leaving no buffer, when the reply's length would not fit an int.
bool FitsLength(size_t n) { return n <= static_cast<size_t>(INT_MAX); }

bool FillUtf16(const CServerResponse& response, const CString& programFolder, int& length,
               std::unique_ptr<BYTE[]>& buffer) {
  if (response.GetBodyLength() > 0) {
    const size_t n = static_cast<size_t>(response.GetBodyLength());
    // The sum is checked as a size_t before it is narrowed: a body of 2147483646 bytes plus 2 is
    // one more than an int holds.
    if (!FitsLength(n + 2)) return false;
    // A body of 10 bytes becomes a reply of 12, the last two being the zero unit.
    buffer = CopyWithZeros(response.GetBody(), n, n + 2);
    length = static_cast<int>(n + 2);
    return true;
  }
  const CString page = NotFoundPage(programFolder);
  const size_t bytes = static_cast<size_t>(page.GetLength()) * 2;
  // When the page cannot be read either, the reply is still a buffer of 2 zero bytes, an empty
  // text.
  if (!FitsLength(bytes + 2)) return false;
  buffer = std::make_unique<BYTE[]>(bytes + 2);  // value-initialised: the zero unit at the end
  orvi::StoreUtf16LE(buffer.get(), page.view());
  length = static_cast<int>(bytes + 2);
  return true;
}

bool FillUtf8(const CServerResponse& response, const CString& programFolder, int& length,
              std::unique_ptr<BYTE[]>& buffer) {
  // A body that a handler wrote as UTF-8 XML is read as UTF-8, not as UTF-16.
  CString text = response.GetBodyLength() > 0
                     ? ReplyBodyToText(response.GetContentType(), response.GetBody(), response.GetBodyLength())
                     : NotFoundPage(programFolder);
  // The text is about to be encoded as UTF-8, so a charset it declares for UTF-16 has to change
  // with it.
  text.Replace(u"charset=UTF-16", u"charset=UTF-8");
  text.Replace(u"charset=utf-16", u"charset=utf-8");
  const std::string utf8 = text.ToUtf8();
  if (!FitsLength(utf8.size() + 1)) return false;
  buffer = CopyWithZeros(utf8.data(), utf8.size(), utf8.size() + 1);
  length = static_cast<int>(utf8.size() + 1);
  return true;
}

bool FillBytes(const CServerResponse& response, int& length, std::unique_ptr<BYTE[]>& buffer) {
  length = response.GetBodyLength();
  // No zero is added here, and an empty body leaves the buffer null with length 0, which still
  // counts as success.
  if (length > 0) buffer = CopyWithZeros(response.GetBody(), static_cast<size_t>(length), static_cast<size_t>(length));
  return true;
}

}  // namespace

CString MakeDownloadFileName(const CString& requested) {
  CString name;
  for (int i = 0; i < requested.GetLength(); ++i) {
    const char16_t unit = requested[i];
    // The name goes between quotes in a header line: a quote would end it early, a line break
    // would start another header, and slashes would make it a path. For example, a/b"c.txt becomes
    // abc.txt.
    if (unit < 0x20 || unit == 0x7F || unit == u'"' || unit == u'/' || unit == u'\\') continue;
    name += unit;
  }
  // This test has to follow the removal, since "../" turns into ".." only then.
  if (name.IsEmpty() || name == u"." || name == u"..") return u"Stat.txt";
  return name;
}

int ChooseReplyKind(const CServerRequest& request, const CString& responseType, CString* replyType, ReplyForm* form) {
  *replyType = responseType;
  *form = ReplyForm::kUtf16Text;
  // A download comes first and so overrides the type the handler gave its body.
  if (request.GetParam(u"download") == u"TRUE") {
    const CString name = MakeDownloadFileName(request.GetParam(u"downloadFile"));
    *replyType = u"Content-Disposition: attachment; filename=\"" + name + u"\"\r\n";
    *form = ReplyForm::kUtf8Text;
    return ReplyKind::kDownload;
  }
  if (Is(responseType, u"message/rfc822")) return ReplyKind::kMessage;
  if (Is(responseType, u"text/html")) {
    // Either sign is enough to keep UTF-16: "encoding" utf16 in any case, or "client_type" reader.
    // Only a request with neither gets UTF-8.
    if (request.GetParam(u"encoding").CompareNoCase(u"utf16") != 0 && request.GetParam(u"client_type") != u"reader") {
      *form = ReplyForm::kUtf8Text;
      return ReplyKind::kHtmlUtf8;
    }
    return ReplyKind::kHtml;
  }
  if (Is(responseType, u"text/xml")) return ReplyKind::kXml;
  if (Is(responseType, u"text/xml-utf8")) {
    *replyType = u"text/xml";
    *form = ReplyForm::kBytes;
    return ReplyKind::kXmlUtf8;
  }
  if (Is(responseType, u"application/octet-stream")) return ReplyKind::kOctetStream;
  // The prefix also fits text/html and the XML types, so it must be tried after them.
  if (BeginsNoCase(responseType, u"text/")) return ReplyKind::kText;
  *form = ReplyForm::kBytes;
  if (Is(responseType, u"image/tif") || Is(responseType, u"image/tiff")) return ReplyKind::kTiff;
  if (Is(responseType, u"image/bmp")) return ReplyKind::kBmp;
  if (responseType == u"application/pdf") return ReplyKind::kPdf;
  // This type stands for a page, not a picture, so the form returns to text; with an empty body
  // FillUtf16 then supplies the not-found page.
  if (responseType == u"image/notfind") {
    *replyType = u"text/html";
    *form = ReplyForm::kUtf16Text;
    return ReplyKind::kHtml;
  }
  // As with text, the general prefix comes after the image types that have a kind of their own.
  if (BeginsNoCase(responseType, u"image/")) return ReplyKind::kImage;
  return ReplyKind::kBinary;
}

int BuildReply(const CServerRequest& request, const CServerResponse& response, const CString& programFolder, int& kind,
               CString& contentType, int& length, std::unique_ptr<BYTE[]>& buffer) {
  ReplyForm form = ReplyForm::kBytes;
  CString replyType;
  const int chosen = ChooseReplyKind(request, response.GetContentType(), &replyType, &form);
  // Clearing first matters for FillBytes, which does not touch the buffer when the body is empty.
  length = 0;
  buffer.reset();
  bool filled = false;
  switch (form) {
    case ReplyForm::kUtf16Text: filled = FillUtf16(response, programFolder, length, buffer); break;
    case ReplyForm::kUtf8Text: filled = FillUtf8(response, programFolder, length, buffer); break;
    case ReplyForm::kBytes: filled = FillBytes(response, length, buffer); break;
  }
  // On this path kind and contentType keep the values the caller passed in.
  if (!filled) {
    length = 0;
    return status::kBadParameter;
  }
  kind = chosen;
  contentType = replyType;
  return 0;
}
