// CTreeItemKey: what a tree item stands for (a class id, a book's DOI, a chapter id, a history
// item id), so that the library tree finds, refreshes and restores items by meaning, never by
// handle or display text. A plain value; any thread.
#pragma once

#include "platform/cstring.h"

inline constexpr int KEY_NUMBER = 0;
inline constexpr int KEY_TEXT = 1;
inline constexpr int KEY_NONE = 2;
// The kind of a snapshot's root record.
inline constexpr int NODE_SNAPSHOT_ROOT = 1;

struct CTreeItemKey {
  int kind = 0;
  int keyType = KEY_NONE;
  int number = -1;
  CString text;

  CTreeItemKey() = default;
  CTreeItemKey(int kind, const CString& text) : kind(kind), keyType(KEY_TEXT), text(text) {}
  static CTreeItemKey Number(int kind, int number) {
    CTreeItemKey key;
    key.kind = kind;
    key.keyType = KEY_NUMBER;
    key.number = number;
    return key;
  }

  // This key, as the key of an item in the tree, matches sought: equal kinds and, by this key's
  // type, texts equal ignoring ASCII case or equal numbers. Ids and DOIs are ASCII, so one
  // case-insensitive ordinal compare serves every text key.
  bool IsEqual(const CTreeItemKey& sought) const {
    if (kind != sought.kind) return false;
    if (keyType == KEY_TEXT) return sought.keyType == KEY_TEXT && text.CompareNoCase(sought.text) == 0;
    return sought.keyType != KEY_TEXT && number == sought.number;
  }
};
