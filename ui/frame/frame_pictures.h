// The main window's pictures in the program folder's res/: its icon (128), the toolbar's strips
// and background (bitmaps 162, 163, 165 and 166), the library tree's item images (175) and the
// seven mouse-tool cursors (142 to 148), all keyed by magenta; and the magnifier's pictures
// (bitmaps 201 to 203). A missing or unreadable one is reported by its file name, so that
// start-up can say which file is damaged instead of showing a half-built window. User-interface thread.
#pragma once

#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <array>
#include <vector>

#include "page/page_tool_host.h"
#include "platform/cstring.h"

class CBitmap;

// The transparent colour of every strip and cursor picture.
inline constexpr QRgb kPictureKeyColor = 0xFFFF00FF;
// The size of one toolbar image.
inline constexpr QSize kToolbarImageSize{42, 39};
// The library tree's strip: eighteen images of 16 x 16.
inline constexpr QSize kTreeImageSize{16, 16};
inline constexpr int kTreeImageCount = 18;

struct CFramePictures {
  QImage icon;        // 128
  QImage background;  // 166
  QImage normal;      // 162
  QImage hot;         // 163
  QImage disabled;    // 165
  QImage treeItems;   // 175
};

// The number of cursors start-up loads, and the cursors the display settings take: the seven,
// then none.
inline constexpr int kToolCursorCount = 7;
using ToolCursors = std::array<QCursor, kToolCursorCount>;

// The file of a picture resource: "bitmap_162.png", "cursor_144.png", "icon_128.png".
CString IconFileName(int id);
CString BitmapFileName(int id);
CString CursorFileName(int id);

// Reads the icon, the four toolbar pictures and the tree's strip. False with *missing the first file that cannot
// be read, or whose strip is too small for imageCount images.
bool LoadFramePictures(const CString& programFolder, int imageCount, CFramePictures* pictures, CString* missing);

// Reads the cursors 144, 146, 143, 145, 148, 142 and 147, in this order, with the hot spot in
// the middle of each. False with *missing as above.
bool LoadToolCursors(const CString& programFolder, ToolCursors* cursors, CString* missing);

// The magnifier's picture: the frame picture (201), or the lens mask (202) or frame mask (203) as
// a 1-bit bitmap, set where the picture is light. False when its file cannot be read.
bool LoadMagnifierPicture(const CString& programFolder, ToolPicture which, CBitmap* bitmap);

// The picture with the key colour made transparent.
QPixmap KeyedPixmap(const QImage& picture);

// The strip cut into count images of size from the left, the key colour transparent.
std::vector<QPixmap> CutStrip(const QImage& strip, QSize size, int count);
