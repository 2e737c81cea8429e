// The words of a schema's indextype attribute.
#pragma once

#include <cstdint>

#include "platform/cstring.h"

// The index type an indextype value names: starting from 0, each "|"-separated word trimmed of
// blanks, TAB, CR, LF and U+3000 and compared ignoring case; a kind word (NONE, KEY, SORT,
// HASHSORT, KEYSORT, CLASSIFY_SINGLE, CLASSIFY_MULTIPLE) replaces the value built so far, a
// flag word (KDU_FST_*, KDU_FTR_*) is or-ed into it, any other word is skipped. Any thread.
int32_t ParseIndexTypeValue(const CString& value);
