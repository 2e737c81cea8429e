// The user-interface texts of "etc/reader.xml" and the code page they are chosen by.
#pragma once

#include <string_view>

#include "platform/cstring.h"

// The interface-text file, inside the program folder.
inline constexpr char16_t kReaderTextFile[] = u"etc/reader.xml";

// The code page of a POSIX locale name ("zh_CN.UTF-8", "ja_JP@x"): 936 for zh_CN and zh_SG,
// 950 for zh_TW and zh_HK, 932 for ja; 0 for any other.
int CodePageOfLocale(std::string_view locale);

// The system's code page: CodePageOfLocale of the first of LC_ALL, LC_MESSAGES and LANG that
// is set and not empty (0 when none is).
int SystemCodePage();

// The user-interface code page of a stored setting: 0 takes systemCodePage; then every value
// other than 936 and 932 becomes 950.
int ResolveUiCodePage(int stored, int systemCodePage);

// The lookups of the interface texts for one program folder and code page. Copyable; the
// parsed file is shared by every lookup of the process (GetUiText of common/xml_access.h)
// and read again when it changes. Any thread may call the lookups.
class CUiTexts {
 public:
  // programFolder ends in a separator (orvi::GetProgramFolder()).
  CUiTexts(const CString& programFolder, int codePage);

  int GetCodePage() const { return m_codePage; }
  void SetCodePage(int codePage) { m_codePage = codePage; }

  // The text of key for the code page; when that is empty and the code page is not 950, the
  // text for 950. Empty when the file is missing or damaged or has neither.
  CString GetUiText(const CString& key) const;
  // GetUiText of the id in decimal.
  CString GetUiTextById(int id) const;
  // The shown form of a text of the system that keys its own forms (a lower layer's question,
  // a stored list's name): GetUiText(systemText), or systemText itself when that is empty.
  CString GetShownText(const CString& systemText) const;

 private:
  CString m_file;
  int m_codePage;
};
