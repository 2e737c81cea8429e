// What the main frame reads and changes of the application: the start mode, the language, the
// account, the connection, the folders and the current result scope. The reader's shell hands
// the frame an adapter over COrviReaderApp; tests give it a plain record.
// User-interface thread only.
#pragma once

#include "platform/cstring.h"
#include "ui/platform/ui_text.h"

class CDataSource;
class CSearchCondition;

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
  virtual void SetImageMode(int mode) = 0;
  // The variant association mask of the current search condition.
  virtual int GetVariantMask() const = 0;
  virtual void SetVariantMask(int mask) = 0;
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
  virtual int GetResultStart() const = 0;
  // The current search condition, which the searches replace and the tree's and the result
  // view's requests carry, and the classification scheme of those requests.
  virtual const CSearchCondition& GetSearchCondition() const = 0;
  virtual CSearchCondition& GetSearchCondition() = 0;
  virtual CString GetClassifyScheme() const { return u"PMWT"; }
  // What the result view's requests and pages take: the user's "data/html" folder (ends in a
  // separator), the match options ("context~1@" and/or "match~1@") and the default text version.
  virtual CString GetHtmlFolder() const = 0;
  virtual CString GetMatchOptions() const = 0;
  virtual CString GetDefaultVersion() const = 0;
  // The account's copy limits: code points one copy takes, copies within 24 hours.
  virtual int GetCopyLimit() const = 0;
  virtual int GetCopyTimeLimit() const = 0;
};
