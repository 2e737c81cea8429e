// CImageToolBar: the main window's toolbar. Twelve command buttons in three groups, their
// normal, hot and disabled images cut from the magenta-keyed strips, drawn over a paper
// pattern; each button dispatches through the command router and shows its tool tip.
// User-interface thread only.
#pragma once

#include <QBrush>
#include <QToolBar>
#include <functional>
#include <vector>

#include "platform/cstring.h"
#include "ui/frame/frame_pictures.h"
#include "ui/platform/command_router.h"
#include "ui/platform/ui_text.h"

// The buttons in order; 0 is a separator.
inline constexpr int kToolbarLayout[] = {32788, 32786, 32807, 0,     32903, 32904, 32810, 32819,
                                         0,     32863, 32771, 32772, 0,     32797, 32881};
inline constexpr int kToolbarButtonCount = 12;

// The most units a tool tip shows.
inline constexpr int kToolTipLimit = 79;

// The tool tip of a button: the interface text of its command cut to 79 units (never inside a
// surrogate pair), or the base text when that is empty.
CString ToolTipText(const CString& uiText, const CString& baseText);

class CImageToolBar : public QToolBar {
 public:
  // The buttons of the layout as actions of the router.
  CImageToolBar(CCommandRouter& router, QWidget* parent);

  // The background pattern and the images of each button from the strips of size-wide images.
  void LoadImages(const CFramePictures& pictures, QSize size);

  // Tool tips from the texts, each command's base text (its menu text) where a text is empty.
  void SetToolTips(const CUiTexts& texts, const std::function<CString(int command)>& baseText);

  // The button actions in layout order, separators left out.
  const std::vector<QAction*>& Buttons() const { return m_buttons; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<QAction*> m_buttons;
  QBrush m_background;
};
