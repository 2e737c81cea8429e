// The names of the book store's two tables in every book database: "metadata" holds one row per
// book, "content" one row per chapter. The request language narrows ids of either to an
// account's classes, the library creates and reads them.
#pragma once

inline constexpr const char16_t* kMetadataTableName = u"metadata";
inline constexpr const char16_t* kContentTableName = u"content";
