// The limits the condition dialogs check before they end with OK. The limits are the client's;
// the server has the last word on what it searches.
#pragma once

#include "platform/cstring.h"

class CUiTexts;

// Message ids of the interface texts.
constexpr int kKeywordTooLongMessage = 1100001;
constexpr int kKeywordMissingMessage = 1100002;
constexpr int kNoCatalogueFieldMessage = 1100018;
constexpr int kTitleTooLongMessage = 1100019;
constexpr int kCreatorTooLongMessage = 1100020;
constexpr int kAbstractTooLongMessage = 1100021;

// The longest field or keyword, in characters (code points, so a character outside the basic
// plane counts once).
constexpr int kMaxConditionLength = 30;

// text without U+0020 at both ends (other blanks stay).
CString TrimBlanks(const CString& text);

// More than kMaxConditionLength characters.
bool IsTooLong(const CString& text);

// The message a keyword gets: kKeywordTooLongMessage, kKeywordMissingMessage, or 0 when it
// may be searched.
int KeywordMessage(const CString& keyword);

// Shows the interface text of id in a box with only OK.
void ShowUiMessage(const CUiTexts& texts, int id);
