/*
 * Trims and measures condition texts, picks the message for an unusable keyword and shows messages
 * by id.
 */
#include "ui/search/condition_limits.h"

#include "common/code_points.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/ui_text.h"

CString TrimBlanks(const CString& text) {
  CString trimmed(text);
  trimmed.Trim(u" ");
  return trimmed;
}

bool IsTooLong(const CString& text) { return CountCodePoints(text.view()) > kMaxConditionLength; }

int KeywordMessage(const CString& keyword) {
  // The keyword is judged as given, so blanks count towards the limit unless the caller trimmed
  // them.
  if (IsTooLong(keyword)) return kKeywordTooLongMessage;
  if (keyword.IsEmpty()) return kKeywordMissingMessage;
  return 0;
}

void ShowUiMessage(const CUiTexts& texts, int id) { AfxMessageBox(texts.GetUiTextById(id), MB_OK); }
