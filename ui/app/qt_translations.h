// Qt's own texts (the buttons of message boxes, the print and file dialogs) in the interface
// language, from the translations of the Qt installation (Debian: qt6-translations-l10n).
// User-interface thread.
#pragma once

// The language of Qt's translation files for an interface code page: "zh_CN" for 936,
// "zh_TW" for 950, "ja" for 932; null for any other.
const char* QtTranslationLanguage(int codePage);

class CUiTexts;

// Puts Qt's translation for codePage in place of the one installed for an earlier code page,
// and before it the interface texts of the few Qt texts that translation lacks (the paging
// keys' names, the file dialog's "Folder"). False, with Qt's own English texts then, when there
// is no application object or the Qt installation holds no translation for the code page.
bool InstallQtTranslation(int codePage, const CUiTexts& texts);
