// The HTML result view as the main window's pane of tab 0: what the frame and the reader pane
// ask of it. The pane owns its widget. User-interface thread only.
#pragma once

#include "platform/cstring.h"

class QPrinter;
class QWidget;

// The HTML result view, the page of tab 0 (kind 11).
class CResultViewPane {
 public:
  virtual ~CResultViewPane() = default;
  virtual QWidget* Widget() = 0;
  // Shows the result list of the class and the two expressions (catalogue, full text).
  virtual void ShowSearchResult(int classId, const CString& expression, const CString& fulltextExpression) = 0;
  // Shows the server's messages.
  virtual void ShowMessages() = 0;
  // Shows the table of contents of a book (the library tree's book nodes); nothing until the
  // result view exists.
  virtual void ShowTocPage(const CString& doi) { (void)doi; }
  virtual CString GetSelectedText() const = 0;
  // Prints the HTML page shown on the printer; nothing until the result view exists.
  virtual void PrintPage(QPrinter* printer) { (void)printer; }
};
