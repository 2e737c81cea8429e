/*
 * Picks the interface code page from the environment and a stored setting, and looks texts up by
 * it. ResolveUiCodePage turns an unknown locale's 0 into 950, and CUiTexts falls back to 950 for a
 * single missing text.
 */
#include "ui/platform/ui_text.h"

#include <cstdlib>
#include <string>

#include "common/number_text.h"
#include "common/xml_access.h"

namespace {

constexpr char16_t kSectionName[] = u"OrviReader";

}  // namespace

int CodePageOfLocale(std::string_view locale) {
  // Without a suffix find_first_of gives npos and substr keeps the whole name.
  const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
  if (name == "zh_CN" || name == "zh_SG") return 936;
  if (name == "zh_TW" || name == "zh_HK") return 950;
  if (name == "ja" || name.starts_with("ja_")) return 932;
  return 0;
}

int SystemCodePage() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // The first variable set decides even when its locale is unknown: LC_ALL=en_US with LANG=ja_JP
    // gives 0, not 932.
    if (value != nullptr && *value != '\0') return CodePageOfLocale(value);
  }
  return 0;
}

int ResolveUiCodePage(int stored, int systemCodePage) {
  const int codePage = stored == 0 ? systemCodePage : stored;
  return codePage == 936 || codePage == 932 ? codePage : 950;
}

CUiTexts::CUiTexts(const CString& programFolder, int codePage)
    : m_file(programFolder + kReaderTextFile), m_codePage(codePage) {}

CString CUiTexts::GetUiText(const CString& key) const {
  // The "::" is needed, as the member of the same name hides the global function.
  CString text = ::GetUiText(m_file, kSectionName, key, m_codePage);
  if (text.IsEmpty() && m_codePage != 950) text = ::GetUiText(m_file, kSectionName, key, 950);
  return text;
}

CString CUiTexts::GetUiTextById(int id) const { return GetUiText(IntToText(id)); }

CString CUiTexts::GetShownText(const CString& systemText) const {
  const CString shown = GetUiText(systemText);
  return shown.IsEmpty() ? systemText : shown;
}
