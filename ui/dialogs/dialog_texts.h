// The texts of the small dialogs, from res/dialogs.xml: per dialog class and code page, a text
// per control id ("1" OK, "2" Cancel, the edits' labels), "caption", and named messages.
#pragma once

#include <map>
#include <string_view>

#include "platform/cstring.h"

// The name of the dialog-texts file in res/.
inline constexpr char16_t kDialogsFileName[] = u"dialogs.xml";

class CDialogTexts {
 public:
  // Reads the texts of dialogClass for codePage (936, 950 or 932; any other reads as 950) from
  // the file at path. 0; status::kFileNotFound or status::kXmlDamaged for the file (see
  // LoadResourceFile); status::kSystemFileWrong when it holds no texts for them. The texts are
  // empty unless it succeeded. Any thread.
  int Load(const CString& path, std::u16string_view dialogClass, int codePage);
  // The text of id; empty when there is none.
  CString Get(std::u16string_view id) const;

 private:
  std::map<std::u16string, CString, std::less<>> m_texts;
};
