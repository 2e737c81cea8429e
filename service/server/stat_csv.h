// The comma-separated text of the statistics (docs/formats/stat_csv.md): fields joined by ","
// and lines ended by CR LF. A field that holds a comma, a double quote, CR or LF is quoted as
// RFC 4180 has it (inside double quotes, each double quote doubled), and a field beginning with
// = + - or @ gets a leading apostrophe first, so that a spreadsheet does not run it as a
// formula. Pure; any thread.
#pragma once

#include <string_view>
#include <vector>

#include "platform/cstring.h"

// One field in its written form (above).
CString CsvField(std::u16string_view value);

// The fields in their written form joined by "," and the line end.
CString CsvLine(const std::vector<CString>& fields);

// The text of a statistics document: its header line, then one line per item.
//   keywords:  "關鍵詞,筆數", each "//keywords/item" with its "keyword" and "number"
//   access:    logType 1: "ClientName,Subsidiary,時間,..." of the search kinds, each
//              "//stat/item"; any other logType: "報刊,版名,版次,筆數", each "//stat/item"
// False, with csv untouched, when xml does not load.
bool KeywordStatsToCsv(std::u16string_view xml, CString* csv);
bool AccessStatsToCsv(std::u16string_view xml, int logType, CString* csv);
