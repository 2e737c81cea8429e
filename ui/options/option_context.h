// What the options sheet's pages read: the user's "context.xml", the interface texts of the
// code page and the sheet's own texts from res/dialogs.xml.
#pragma once

#include "platform/cstring.h"
#include "ui/dialogs/dialog_texts.h"
#include "ui/platform/ui_text.h"

struct COptionContext {
  CString contextPath;
  CUiTexts texts;
  CDialogTexts sheetTexts;  // the "COptionSheet" texts of the code page

  int CodePage() const { return texts.GetCodePage(); }
};

// The context of the file and texts; the sheet's texts come from the program's res/dialogs.xml.
COptionContext MakeOptionContext(const CString& contextPath, const CUiTexts& texts);
