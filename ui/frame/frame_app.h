// What the main frame reads and changes of the application: the start mode, the language, the
// account, the connection, the folders and the current result scope. The reader's shell hands
// the frame an adapter over COrviReaderApp; tests give it a plain record.
// User-interface thread only.
#pragma once

#include "platform/cstring.h"
#include "ui/platform/ui_text.h"

class CDataSource;

class CFrameApp {
 public:
  virtual ~CFrameApp() = default;

  virtual bool IsOffline() const = 0;
  virtual int GetCodePage() const = 0;
  // The user-interface code page from now on: the texts of later windows and messages follow it.
  virtual void SetCodePage(int codePage) = 0;
  virtual const CUiTexts& GetUiTexts() const = 0;
  virtual bool IsTestAccount() const = 0;
  // 2 while page pictures are hidden, else 0.
  virtual int GetImageMode() const = 0;
  // The connection; null only in tests that do not reach it.
  virtual CDataSource* GetDataSource() const = 0;
  virtual CString GetProgramFolder() const = 0;  // ends in a separator
  virtual CString GetContextPath() const = 0;    // the user's "context.xml"
  virtual CString GetProductText() const = 0;
  virtual CString GetCopyrightText() const = 0;
  // The validity of the account (the about box).
  virtual CString GetAccountStart() const = 0;
  virtual CString GetAccountEnd() const = 0;
  // The class that limits the current search (-1 the whole library) and the first record of the
  // result page shown.
  virtual int GetCurrentClassId() const = 0;
  virtual void SetResultScope(int classId, int resultStart) = 0;
  // Empties the title, creator, abstract and keyword of the current search condition.
  virtual void ClearSearchTexts() = 0;
  // Empties the search and the reading history.
  virtual void ClearHistories() = 0;
};
