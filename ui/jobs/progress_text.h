// The texts of the progress messages: how a report row is made, and how the dialog shows it.
// Pure; any thread.
#pragma once

#include <string_view>

#include "platform/cstring.h"

// The report row of one unit: "<row><field>name</field><field>text</field></row>", both fields
// XML-escaped, so that a name holding "&" or "<" keeps the report well-formed.
CString MakeReportRow(std::u16string_view name, std::u16string_view text);

// A status line: name and text with three blanks between them.
CString MakeStatusLine(std::u16string_view name, std::u16string_view text);

// The shown form of a text with fields: every "<field>" becomes "[", every "</field>" becomes
// "]" and every "][" becomes "]--[".
CString BracketFields(std::u16string_view text);

// The shown form of a logged row: BracketFields without the row's own tags, then the five
// predefined entities read back.
CString ShowRow(std::u16string_view text);
