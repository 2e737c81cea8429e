// Turning a reply body into text.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

// The UTF-16LE text in the first length bytes of buffer: at most length / 2 units, ending at
// the first NUL among them; a trailing odd byte is ignored.
CString ReplyBytesToText(const BYTE* buffer, int length);

// The reply as text by its content type: "text/xml-utf8" bodies are UTF-8 (up to the first
// zero byte), every other body UTF-16LE as ReplyBytesToText reads it.
CString ReplyBodyToText(const CString& contentType, const BYTE* buffer, int length);

// The text without one leading U+FEFF.
CString StripByteOrderMark(const CString& text);
