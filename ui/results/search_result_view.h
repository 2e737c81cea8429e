// The result view, the page of tab 0 (kind 11): result pages of ten records, a book's table of
// contents and the server's messages, each asked for through the connection's transforming
// request with a stylesheet of the program's "xslt" folder and shown inside the shell's element
// "DispResult". The view keeps no search state: what it asks with comes from its host, and the
// links of its pages go to the host's link handler. The ticked books' links are drawn from the
// host's selected list. User-interface thread.
#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "platform/cstring.h"
#include "ui/results/result_requests.h"
#include "ui/results/result_shell.h"

class HtmlPane;
class QPagedPaintDevice;

// What the view reads of the application and hands its links to.
class CResultViewHost {
 public:
  virtual ~CResultViewHost() = default;
  virtual int GetCodePage() const = 0;
  virtual CString GetProgramFolder() const = 0;  // ends in a separator
  virtual CString GetHtmlFolder() const = 0;     // the user's, ends in a separator
  virtual CString GetFontName() const = 0;       // the display font's face
  virtual CString GetMatchOptions() const = 0;   // "context~1@" and/or "match~1@"
  virtual CString GetClassifyScheme() const = 0;
  virtual CString GetDefaultVersion() const = 0;
  virtual int GetResultStart() const = 0;
  // The ticked books; their links show as ticked.
  virtual const std::vector<CString>& GetSelectedDois() const = 0;
  // A link of the page, raw; true when it was taken.
  virtual bool OnResultLink(const CString& href) = 0;
};

class CSearchResultView3 : public QWidget {
 public:
  static constexpr int kViewKind = 11;

  CSearchResultView3(CResultViewHost& host, QWidget* parent = nullptr);

  // Loads the shell; until then, pages are fetched but not shown.
  void OnInitialUpdate();
  // The page of ten records from the host's result start; classId -1 for the whole library.
  void ShowSearchResults(int classId, const CString& expr, const CString& expr2);
  void ShowToc(const CString& doi);
  // False when the request failed (its message shown, the old page kept).
  bool ShowMessages();
  // Shows the HTML fragment inside "DispResult", its heading's class name in the interface language
  // (result_heading.h); the fragment is kept as given.
  void SetResultHtml(const CString& html);
  // Draws the ticked books of the shown page again from the host's list.
  void RefreshSelection();
  CString GetSelectedText() const;
  void PrintPage(QPagedPaintDevice* printer) const;

  HtmlPane* Pane() const { return m_pane; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool Show(const std::optional<CResultRequest>& request);

  CResultViewHost& m_host;
  HtmlPane* m_pane;
  std::optional<CResultShell> m_shell;
  CString m_fragment;
};

// The fragment with "[ORVI.FONT]" replaced by the font name, made safe for HTML and CSS.
CString InsertFontName(const CString& html, const CString& fontName);
// The fragment with the tick links of the selected DOIs turned to untick links.
CString MarkSelectedDois(const CString& html, const std::vector<CString>& selected);
