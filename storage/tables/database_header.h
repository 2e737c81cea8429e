// The header stream of a database, "Database.Header" (formats/database_header.md): the tag, the
// database name and the directory of its tables' root-stream ids. Any thread that may use the
// stream.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/cstring.h"
#include "storage/containers/stream.h"

// The fixed part: the 32-byte tag, the 240-byte name field and the table count.
constexpr int32_t DATABASE_HEADER_BYTES = 276;
constexpr std::u16string_view kDatabaseHeaderItem = u"Database.Header";
constexpr std::u16string_view kDatabaseTag = u"澄岳数据库1.0";

struct CDatabaseHeader {
  CString name;                 // at most MAX_ITEM_NAME_LENGTH units
  std::vector<int32_t> tables;  // the root-stream item id of each table, in table order
};

// Why a header stream was refused.
enum class DatabaseHeaderFault {
  kNone,
  kShort,  // shorter than the fixed part, or unreadable
  kTag,    // the tag differs (compared exactly)
  kCount,  // a table count outside 0 .. (size - 276) / 4, or an id below 1 or listed twice
};

// The header's bytes: the fixed part, then 4 bytes per table id.
std::vector<uint8_t> EncodeDatabaseHeader(const CDatabaseHeader& header);

// Reads the header from offset 0 of stream into *header. kNone on success; otherwise the fault,
// *header then unspecified. Reads no more than the stream holds.
DatabaseHeaderFault ReadDatabaseHeader(CStream* stream, CDatabaseHeader* header);
