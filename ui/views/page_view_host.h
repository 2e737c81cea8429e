// What a page view reaches outside the document: the application's image mode, the context
// menu, the note dialog, the markers store and the library tree's markers node. The defaults
// are the real ones where they need nothing of the frame (the note dialog, the markers store)
// and neutral elsewhere; the frame overrides the rest, tests record.
// User-interface thread only.
#pragma once

#include <QPoint>

#include "page/page_view.h"
#include "platform/cstring.h"

class QMenu;
class QWidget;

class CPageViewHost {
 public:
  virtual ~CPageViewHost() = default;

  // The application's image mode, joined with a view's draw flags (2 hides the pictures).
  virtual int ImageMode() const { return 0; }
  // The first popup of the page views' context menu of the current code page, owned by parent;
  // null when there is none (the view then shows no menu).
  virtual QMenu* MakeContextMenu(QWidget* /*parent*/) { return nullptr; }
  // Shows the menu at the screen point until the user has chosen or dismissed it.
  virtual void RunContextMenu(QMenu* menu, const QPoint& screenPoint);
  // The note dialog over parent, starting with *note; true with the entered note on OK.
  virtual bool AskNote(QWidget* parent, CString* note);
  // The markers store's bookmark calls on the shown page.
  virtual void AddBookmark(const CMarkerRequest& request, const CString& note, int64_t time);
  virtual void SetBookmarkNote(const CMarkerRequest& request, const CString& note);
  // The library tree shows the markers again.
  virtual void RefreshMarkerNode() {}
  // What the picture tab says on a page without a picture, in the interface language.
  virtual CString NoPictureText() const { return CString(); }
  // The code page whose texts the note dialog shows.
  virtual int CodePage() const { return 936; }
};
