// What the library tree reads and drives of the application, the main frame and the document:
// the current condition and classification scheme, the result scope, the result view, the tabs
// and the opening of a location. The frame hands the tree an adapter; tests give a recorder.
// User-interface thread only.
#pragma once

#include "page/match_operation.h"
#include "platform/cstring.h"
#include "ui/platform/scroll_request.h"
#include "ui/platform/tab_kind.h"

class CHistoryFrame;
class CSearchCondition;
class CUiTexts;

class CLibraryTreeHost {
 public:
  virtual ~CLibraryTreeHost() = default;
  virtual const CSearchCondition& GetSearchCondition() const = 0;
  virtual CString GetClassifyScheme() const = 0;
  virtual const CUiTexts& GetUiTexts() const = 0;
  virtual int GetCodePage() const = 0;
  // The class that limits the search (-1 the whole library) and the first result shown.
  virtual void SetCurrentClassId(int classId) = 0;
  virtual void SetResultStart(int start) = 0;
  // The result view: the list of a class with both expressions (not encoded), or a book's
  // table of contents.
  virtual void ShowSearchResult(int classId, const CString& expression, const CString& fulltextExpression) = 0;
  virtual void ShowTocPage(const CString& doi) = 0;
  virtual void ActivateTab(TabChoice which) = 0;
  // The document: the class path of the last class chosen, and opening a location.
  virtual void SetClassPath(const CString& path) = 0;
  virtual CString GetClassPath() const = 0;
  virtual void OpenLocation(const CString& title, const CString& location, ScrollRequest scroll,
                            MatchOperation hitChoice) = 0;
  virtual void SetEmendationId(int id) = 0;
  // What running a history item again reaches; null when nothing can run it.
  virtual CHistoryFrame* GetHistoryFrame() = 0;
  // The start-up timer's two effects.
  virtual void HideSplash() = 0;
  virtual void ShowMessages() = 0;
};
