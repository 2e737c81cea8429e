// The 32-byte tags (16 UTF-16 units, zero-terminated) that begin the table layer's streams.
// Pure functions: any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "storage/containers/stream.h"

constexpr int32_t STREAM_TAG_BYTES = 32;

constexpr std::u16string_view kTableTag = u"OrviTable1.0";
constexpr std::u16string_view kRowStoreTag = u"澄岳固定列1.0";
constexpr std::u16string_view kColumnDataTag = u"澄岳列1.0";
constexpr std::u16string_view kColumnIndexTag = u"澄岳列索引1.0";

// Writes tag zero-filled into the 32 bytes at out.
void EncodeStreamTag(std::u16string_view tag, uint8_t* out);
// True when the 32 bytes at in hold tag: exactly, or with ASCII letters in any case.
bool StreamTagMatches(const uint8_t* in, std::u16string_view tag, bool ignoreCase);
// Writes the tag at offset 0 of stream; true when written whole.
bool WriteStreamTag(CStream* stream, std::u16string_view tag);
// True when stream holds at least 32 bytes and begins with tag, compared ignoring case.
bool StreamBeginsWithTag(CStream* stream, std::u16string_view tag);
