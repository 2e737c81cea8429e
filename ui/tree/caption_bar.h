// CCaptionBar: the title strip above the library tree: its own background, an optional raised
// frame and one line of caption text in the message font, vertically centred, starting 10
// pixels in and cut with an ellipsis before the right end less a small icon's width.
// User-interface thread only.
#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

#include "platform/cstring.h"

class CCaptionBar : public QWidget {
 public:
  static constexpr int kFrame = 1;
  static constexpr int kTextIndent = 10;
  static constexpr int kHeight = 19;

  CCaptionBar(const CString& caption, int flags, QWidget* parent);

  const CString& CaptionText() const { return m_captionText; }
  void SetCaptionText(const CString& caption);
  // The text as drawn in a bar of width: elided to the room the icon leaves.
  QString DrawnText(int width) const;
  // Where the caption is drawn in a bar of the given size: the text rectangle.
  QRect TextRect(QSize size) const;
  int IconWidth() const { return m_iconWidth; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ReadSystemColors();

  QColor m_highlightColor;
  QColor m_shadowColor;
  QColor m_backColor;
  QColor m_innerColor;
  QColor m_textColor;
  int m_inset = 0;
  QIcon m_icon;
  CString m_captionText;
  int m_iconWidth = 16;
  int m_iconHeight = 16;
  int m_frameFlags = 0;
};
