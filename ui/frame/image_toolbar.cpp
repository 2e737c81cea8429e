/*
 * Builds the toolbar's buttons from the fixed command layout, then dresses them with pictures and
 * tool tips and paints the patterned background. The constructor fills m_buttons, and LoadImages
 * and SetToolTips walk that list, so a button's place in it ties the command to its picture.
 */
#include "ui/frame/image_toolbar.h"

#include <QIcon>
#include <QPainter>

#include "common/code_points.h"
#include "ui/platform/qt_text.h"

CString ToolTipText(const CString& uiText, const CString& baseText) {
  if (uiText.IsEmpty()) return baseText;
  return LeftWithoutSplitPair(uiText, kToolTipLimit);
}

CImageToolBar::CImageToolBar(CCommandRouter& router, QWidget* parent) : QToolBar(parent) {
  setMovable(false);
  setFloatable(false);
  for (const int command : kToolbarLayout) {
    if (command == 0) {
      addSeparator();
      continue;
    }
    QAction* action = router.MakeAction(command, QString(), this);
    addAction(action);
    m_buttons.push_back(action);
  }
}

void CImageToolBar::LoadImages(const CFramePictures& pictures, QSize size) {
  // Separators take no picture: 32903 stands at index 4 of the layout but is button 3, so it gets
  // image 3 of each strip.
  const int count = static_cast<int>(m_buttons.size());
  const std::vector<QPixmap> normal = CutStrip(pictures.normal, size, count);
  const std::vector<QPixmap> hot = CutStrip(pictures.hot, size, count);
  const std::vector<QPixmap> disabled = CutStrip(pictures.disabled, size, count);
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    QIcon icon;
    icon.addPixmap(normal[i], QIcon::Normal);
    icon.addPixmap(hot[i], QIcon::Active);
    icon.addPixmap(disabled[i], QIcon::Disabled);
    m_buttons[i]->setIcon(icon);
  }
  setIconSize(size);
  m_background = QBrush(QPixmap::fromImage(pictures.background));
  // Qt does not watch m_background, so the repaint has to be asked for.
  update();
}

void CImageToolBar::SetToolTips(const CUiTexts& texts, const std::function<CString(int command)>& baseText) {
  for (QAction* action : m_buttons) {
    const int command = CommandIdOf(action);
    action->setToolTip(ToQString(ToolTipText(texts.GetUiTextById(command), baseText(command))));
  }
}

void CImageToolBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A default brush has no style, so until LoadImages has run the bar is filled with the plain
  // window colour.
  if (m_background.style() == Qt::NoBrush) {
    painter.fillRect(rect(), palette().window());
    return;
  }
  // The pattern starts 3 pixels down and runs 6 pixels past the right edge, so no seam shows.
  painter.setBrushOrigin(0, 3);
  painter.fillRect(rect().adjusted(0, 0, 6, 0), m_background);
}
