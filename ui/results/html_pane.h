// The pane that shows the result page's HTML. It never navigates: a click on a link hands the
// link's raw href (as the page wrote it, not a normalised URL) to the handler, and a link the
// handler does not take is ignored. It runs no script and loads no resource. Its own copy paths
// (Ctrl+C, dragging, the X11 selection) carry nothing, so every copy goes through the frame's
// quota-checked copy command. User-interface thread.
#pragma once

#include <QTextBrowser>
#include <functional>

#include "platform/cstring.h"

class HtmlPane : public QTextBrowser {
 public:
  using LinkHandler = std::function<bool(const CString& href)>;

  explicit HtmlPane(QWidget* parent = nullptr);

  void SetLinkHandler(LinkHandler handler) { m_linkHandler = std::move(handler); }
  // The selection's text with paragraph breaks as "\r\n".
  CString GetSelectedText() const;

 protected:
  QVariant loadResource(int type, const QUrl& name) override;
  QMimeData* createMimeDataFromSelection() const override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  LinkHandler m_linkHandler;
  QString m_pressedAnchor;
};
