// What the login, splash and about windows share: the program version they show and their
// texts drawn onto the picture as the system draws them, the top of the text at y.
// User-interface thread.
#pragma once

#include <QPainter>
#include <QWidget>

#include "platform/cstring.h"

inline constexpr char16_t kReaderVersion[] = u"1.6.028";

// Draws text with the face at cell height 14 and weight 100, transparent, in the painter's
// pen colour (black by default), the top-left of its cell at (x, y).
void DrawPictureText(QPainter& painter, int x, int y, const CString& text, const CString& face);

// Moves the window to the centre of the primary screen.
void CentreOnScreen(QWidget& window);
