// Where tests click in an HtmlPane: the viewport point inside the first occurrence of a text.
#pragma once

#include <QPoint>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/results/html_pane.h"

inline QPoint PointOf(HtmlPane& pane, const QString& text) {
  const QTextCursor found = pane.document()->find(text);
  QTextCursor at(pane.document());
  at.setPosition(found.selectionStart() + 1);
  return pane.cursorRect(at).center() - QPoint(2, 0);
}
