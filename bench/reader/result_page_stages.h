// A result page of ten records in the reader's own result view, stage by stage: the request
// through the reader's connection (the local connection over the store), the transform of its
// reply with the page's stylesheet (compiled once, kept by the stylesheet cache) and the pane's
// setHtml of the page the view makes of it; then the whole page as the view shows it. Beside
// them, libxslt's xsltApplyStylesheet with the stylesheet parsed once before (xsltproc's way) on
// the same reply, parsed from its UTF-16 bytes and serialised each run, and a plain
// QTextBrowser of the pane's size given the same HTML.
#pragma once

#include <string>
#include <vector>

#include "platform/cstring.h"

class CMainFrame;
struct _xsltStylesheet;

// The stylesheet of a full-text page, in the program's "xslt" folder.
inline constexpr char16_t kFullTextStylesheet[] = u"ftr_reader.xsl";

// libxslt as xsltproc runs it: the stylesheet parsed once, then each input parsed, transformed
// and serialised. Make it before the reader starts: the reader's XML layer then takes over
// libxml2's loaders for the whole process (reading nothing but what it is handed).
class CXsltprocAnchor {
 public:
  explicit CXsltprocAnchor(const std::string& stylesheetPath);
  ~CXsltprocAnchor();
  CXsltprocAnchor(const CXsltprocAnchor&) = delete;
  CXsltprocAnchor& operator=(const CXsltprocAnchor&) = delete;

  bool IsReady() const { return m_style != nullptr; }
  // The serialised result of the input bytes; empty when a step fails.
  std::string Apply(const std::string& input) const;

 private:
  _xsltStylesheet* m_style = nullptr;
};

struct CResultPageSamples {
  std::vector<double> requestMs;
  std::vector<double> transformMs;
  std::vector<double> xsltprocMs;  // the anchor of the transform
  std::vector<double> setHtmlMs;
  std::vector<double> browserMs;  // the anchor of setHtml
  std::vector<double> wholeMs;    // the view's ShowSearchResults
  int records = 0;                // the records the page lists
  size_t replyChars = 0;
  size_t htmlChars = 0;
};

// The full-text page of keyword from the first record, runs times each stage. False, with
// *problem, when a stage fails or the page has fewer than ten records.
bool MeasureResultPage(CMainFrame& frame, const CString& keyword, const CXsltprocAnchor& xsltproc, int runs,
                       CResultPageSamples* samples, std::string* problem);
