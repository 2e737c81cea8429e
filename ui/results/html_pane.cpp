#include "ui/results/html_pane.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "ui/platform/qt_text.h"

HtmlPane::HtmlPane(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setUndoRedoEnabled(false);
  setContextMenuPolicy(Qt::NoContextMenu);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
}

CString HtmlPane::GetSelectedText() const {
  QString text = textCursor().selectedText();
  text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  return FromQString(text);
}

QVariant HtmlPane::loadResource(int, const QUrl&) { return QVariant(); }

QMimeData* HtmlPane::createMimeDataFromSelection() const { return new QMimeData(); }

bool HtmlPane::event(QEvent* event) {
  // The copy key belongs to the frame's copy command, whatever the interaction flags: leave its
  // shortcut to the window.
  if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    event->ignore();
    return false;
  }
  return QTextBrowser::event(event);
}

void HtmlPane::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
    event->ignore();
    return;
  }
  QTextBrowser::keyPressEvent(event);
}

void HtmlPane::mousePressEvent(QMouseEvent* event) {
  m_pressedAnchor = event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
  QTextBrowser::mousePressEvent(event);
}

void HtmlPane::mouseReleaseEvent(QMouseEvent* event) {
  const QString anchor = event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
  const bool click = !anchor.isEmpty() && anchor == m_pressedAnchor;
  m_pressedAnchor.clear();
  // The base only ends the selection here (it opens nothing); the raw href goes to the handler,
  // never the normalised URL the base would report.
  QTextBrowser::mouseReleaseEvent(event);
  if (click && m_linkHandler) m_linkHandler(FromQString(anchor));
}
