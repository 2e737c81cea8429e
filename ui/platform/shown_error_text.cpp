/*
 * Tries the text for the code page, then the one for 950 inside CUiTexts, and only then
 * GetErrorText.
 */
#include "ui/platform/shown_error_text.h"

#include "common/error_text.h"
#include "common/number_text.h"
#include "ui/platform/ui_text.h"

CString GetShownErrorText(const CUiTexts& texts, int code) {
  const CString shown = texts.GetUiText(u"status_" + IntToText(code));
  return shown.IsEmpty() ? GetErrorText(code) : shown;
}
