// Turning a processed response into the reply the local connection hands back: a reply
// kind, a content type, a length and a heap buffer.
//
// Buffers come in three forms. UTF-16 text: the body and one zero unit, or, for an empty
// body, the page "xslt/message_notfind.htm" of the program folder and one zero unit.
// UTF-8 text: the body (or that page) as text with "charset=UTF-16" and "charset=utf-16"
// turned into "charset=UTF-8" and "charset=utf-8", in UTF-8 with one zero byte. Bytes: the
// body as it is, no buffer when it is empty. Every length counts the terminator.
#pragma once

#include <memory>

#include "common/status_codes.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "service/request/server_request.h"
#include "service/server/server_response.h"

// Reply kinds.
namespace ReplyKind {
inline constexpr int kMessage = 1;      // "message/rfc822", UTF-16
inline constexpr int kHtml = 2;         // "text/html" (and "image/notfind"), UTF-16
inline constexpr int kXml = 3;          // "text/xml", UTF-16
inline constexpr int kText = 4;         // other "text/" types, UTF-16
inline constexpr int kTiff = 5;         // bytes
inline constexpr int kBmp = 6;          // bytes
inline constexpr int kImage = 7;        // other "image/" types, bytes
inline constexpr int kBinary = 8;       // anything else, bytes
inline constexpr int kOctetStream = 9;  // "application/octet-stream", UTF-16
inline constexpr int kDownload = 10;    // a download, UTF-8
inline constexpr int kPdf = 11;         // bytes
inline constexpr int kHtmlUtf8 = 12;    // "text/html" for web clients, UTF-8
inline constexpr int kXmlUtf8 = 13;     // "text/xml-utf8", bytes, typed "text/xml"
}  // namespace ReplyKind

// The buffer form of a reply kind.
enum class ReplyForm { kUtf16Text, kUtf8Text, kBytes };

// The kind of the reply to request whose response is typed responseType, with *replyType
// the content type the reply carries and *form its buffer form. A "download" parameter of
// exactly "TRUE" makes a download whatever the type. Pure; any thread.
int ChooseReplyKind(const CServerRequest& request, const CString& responseType, CString* replyType, ReplyForm* form);

// The "downloadFile" value made safe for a quoted header value: quotation marks, control
// units (CR and LF among them) and "/" and "\" are removed; "Stat.txt" when nothing, "."
// or ".." is left. Pure; any thread.
CString MakeDownloadFileName(const CString& requested);

// Fills the reply from a response whose Process returned 0: kind and contentType by
// ChooseReplyKind, buffer (owned by the caller; null for an empty byte body) and length
// in the kind's form, and returns 0. status::kBadParameter, with no buffer, length 0 and kind and
// contentType unchanged, when the reply would be longer than an int counts.
// programFolder (with a trailing separator) holds the stand-in page; empty means there is
// none. Any thread.
int BuildReply(const CServerRequest& request, const CServerResponse& response, const CString& programFolder, int& kind,
               CString& contentType, int& length, std::unique_ptr<BYTE[]>& buffer);
