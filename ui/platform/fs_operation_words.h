// The file layer's operations in the words of the interface texts, for a failure's cause that a
// user reads ("读取 '/upload/a.okb': Input/output error"); the error log keeps the English words.
#pragma once

#include "platform/fs_status.h"
#include "ui/platform/ui_text.h"

// The words of each operation for the texts' code page (the items "fs_open", "fs_read", ... of
// etc/reader.xml); the English words (FsOperationName) for one the texts lack. Copies texts.
orvi::FsOperationNames FsOperationWords(const CUiTexts& texts);
