// The library tree as the main window's left pane: what the frame and the reader pane ask of
// it. The pane owns its widget. User-interface thread only.
#pragma once

#include <QPixmap>
#include <vector>

#include "page/match_operation.h"
#include "platform/cstring.h"

class QWidget;

// The library tree of the left pane.
class CLibraryTreePane {
 public:
  virtual ~CLibraryTreePane() = default;
  virtual QWidget* Widget() = 0;
  // The modes of RebuildTree: keep the selection (after a language switch), or start from the
  // library's classes (browse, a cleared or changed store).
  static constexpr int kKeepSelection = 0;
  static constexpr int kFromClasses = 1;
  virtual void RebuildTree(int mode) = 0;
  // The tree's display text of a location; "" when it does not list it.
  virtual CString GetItemLocation(const CString& location) = 0;
  // The item images, by their place in the tree's strip; the stand-ins show none.
  virtual void SetItemImages(std::vector<QPixmap> images) { (void)images; }
  // Shows the bookmarks and emendations, or the two histories, again.
  virtual void RefreshMarkerNode() {}
  virtual void RefreshHistoryNodes() {}
  // The location of the previous or next chapter with matches in the book of location; "" when
  // none. The stand-ins know none.
  virtual CString GetAdjacentMatchPage(const CString& location, bool previous) {
    (void)location;
    (void)previous;
    return CString();
  }
  // Selects the chapter of location, which opens it with hitChoice, or opens the location
  // directly when the tree cannot show it; 0 when nothing was opened.
  virtual int SelectOrOpenPage(const CString& location, MatchOperation hitChoice) {
    (void)location;
    (void)hitChoice;
    return 0;
  }
  // Shows the document of a result link (DOI, "/" and a chapter id, "#anchor" or "__TOC") and
  // selects it; 0 when it cannot be shown. The stand-ins show nothing.
  virtual int LocateDocument(const CString& path) {
    (void)path;
    return 0;
  }
};
