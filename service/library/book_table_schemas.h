// The schema texts of the two tables of every book database (book_table_names.h), character for
// character as the local library creates them (the trailing blank of each full-text index type
// included). The tables are created in the order "metadata", "content".
#pragma once

#include "service/request/book_table_names.h"

// Eight columns, whose order matters to code that addresses them by position: "index" is number 6
// counting from 0, and its index type parses to 0x220000. The literals join with nothing between
// them, so the blank before the separate cache attribute has to stay inside the quotes.
inline constexpr const char16_t* kBookMetadataSchema =
    u"<table>"
    u"<column name=\"DOI\" type=\"WSTRING\" key=\"YES\" indextype=\"SORT\" cache=\"NONE\" />"
    u"<column name=\"metadataID\" type=\"IDENTITY\" key=\"YES\" indextype=\"NONE\" cache=\"NONE\" />"
    u"<column name=\"classify_PMWT\" type=\"WSTRING\" key=\"NO\" indextype=\"CLASSIFY_SINGLE\" cache=\"NONE\" />"
    u"<column name=\"PXZD\" type=\"WSTRING\" key=\"NO\" indextype=\"SORT\" cache=\"NONE\" />"
    u"<column name=\"SortData\" type=\"DWORD\" key=\"NO\" indextype=\"NONE\" cache=\"NONE\" />"
    u"<column name=\"data\" type=\"WSTRING\" key=\"NO\" indextype=\"NONE\" cache=\"NONE\" />"
    u"<column name=\"index\" type=\"WSTRING\" key=\"NO\" indextype=\"KDU_FST_FILE | KDU_FTR_XML_DATA \" "
    u"cache=\"NONE\" />"
    u"<column name=\"title\" type=\"WSTRING\" key=\"NO\" indextype=\"NONE\" cache=\"NONE\" />"
    u"</table>";

// Ten columns. "index" and "index_np", numbers 7 and 8 counting from 0, have the same column type
// and the same index type, which parses to 0x210000, so only their names tell them apart here.
// "metadataID" is a plain DWORD with a sort index, while the column of that name in the other
// table is an IDENTITY key. Any changed character, even a blank, makes the text differ from the
// golden file of the test.
inline constexpr const char16_t* kBookContentSchema =
    u"<table>"
    u"<column name=\"DOI\" type=\"WSTRING\" key=\"YES\" indextype=\"SORT\" cache=\"NONE\" />"
    u"<column name=\"Content_id\" type=\"IDENTITY\" key=\"YES\" indextype=\"NONE\" cache=\"NONE\" />"
    u"<column name=\"classify_PMWT\" type=\"WSTRING\" key=\"NO\" indextype=\"CLASSIFY_SINGLE\" cache=\"NONE\" />"
    u"<column name=\"mime\" type=\"WSTRING\" key=\"NO\" indextype=\"NONE\" cache=\"NONE\" />"
    u"<column name=\"position\" type=\"WSTRING\" key=\"NO\" indextype=\"NONE\" cache=\"NONE\" />"
    u"<column name=\"title\" type=\"WSTRING\" key=\"NO\" indextype=\"NONE\" cache=\"NONE\" />"
    u"<column name=\"chapter\" type=\"WSTRING\" key=\"NO\" indextype=\"NONE\" cache=\"NONE\" />"
    u"<column name=\"index\" type=\"WSTRING_STORAGE_NONE\" key=\"NO\" "
    u"indextype=\"KDU_FST_FILE | KDU_FTR_USE_PUNCTURE \" cache=\"NONE\" />"
    u"<column name=\"index_np\" type=\"WSTRING_STORAGE_NONE\" key=\"NO\" "
    u"indextype=\"KDU_FST_FILE | KDU_FTR_USE_PUNCTURE \" cache=\"NONE\" />"
    u"<column name=\"metadataID\" type=\"DWORD\" key=\"NO\" indextype=\"SORT\" cache=\"NONE\" />"
    u"</table>";
