// The kinds of the library tree's nodes, the key of a not-yet-loaded level, and the texts the
// tree shows for its fixed parts.
#pragma once

#include "ui/tree/tree_item_key.h"

inline constexpr int NODE_FIXED = 8;
inline constexpr int NODE_PLACEHOLDER = 23;
inline constexpr int NODE_CLASS = 33;
inline constexpr int NODE_BOOK = 34;
inline constexpr int NODE_CHAPTER = 36;
inline constexpr int NODE_MARKER_FOLDER = 37;
inline constexpr int NODE_MARKER_ARTICLE = 38;
inline constexpr int NODE_MARKER_ITEM = 39;
inline constexpr int NODE_SEARCH_ITEM = 41;
inline constexpr int NODE_READING_ITEM = 42;

// The numbers of the three fixed roots.
inline constexpr int kMarkerRoot = -1;
inline constexpr int kSearchHistoryRoot = -2;
inline constexpr int kReadingHistoryRoot = -3;

// User-interface text ids.
inline constexpr int kSearchHistoryText = 1200002;
inline constexpr int kReadingHistoryText = 1200003;
inline constexpr int kNoClassText = 1200004;
inline constexpr int kMarkerRootText = 1200011;
inline constexpr int kTreeCaptionText = 1200013;

inline CTreeItemKey PlaceholderKey() { return CTreeItemKey::Number(NODE_PLACEHOLDER, -1); }
