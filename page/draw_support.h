// Small pieces every drawing of the page model shares: what the drawing flags say, the zoom of an
// element's page, the pen of frames and row lines, and fonts of the display face.
// User-interface thread only.
#pragma once

#include <cstdint>

#include "page/page_element.h"
#include "platform/gui/gdi_objects.h"

// The passes of Draw. The sheet is given a view pass (kPassPicture for the page-picture view,
// kViewPassWithPictures for text with picture blocks, any other for text) and hands its children
// the rest.
constexpr int32_t kPassPicture = 1;
constexpr int32_t kViewPassWithPictures = 3;
constexpr int32_t kPassFrames = 12;
constexpr int32_t kPassCharacters = 13;
constexpr int32_t kPassMarks = 14;
constexpr int32_t kPassPictureBlocks = 15;
constexpr int32_t kPassMatchOutlines = 23;

constexpr COLORREF kColorBlack = 0x000000;
constexpr COLORREF kColorWhite = 0xFFFFFF;
constexpr COLORREF kColorRed = 0x0000FF;
constexpr COLORREF kColorBlue = 0xFF0000;

inline bool DrawsArrangementA(int32_t flags) { return (flags & kDrawArrangementA) != 0; }
inline bool IsPrintingPass(int32_t flags) { return (flags & kDrawPrinting) != 0; }

// The zoom of the page the element is on; 1 outside a page.
double PageZoom(CPageElement* element);
// value x zoom truncated toward zero, saturating.
int32_t TruncatedScale(double value, double zoom);

// Frames and row lines are left out of a print when the scheme draws them in the page colour.
bool FramesHiddenInPrint(int32_t flags);
// The pen of block frames and row lines: 3 wide and black when printing, else 1 wide in the
// scheme's frame colour.
CPen FramePen(int32_t flags);

// A font of the display face with the cell height, the face's own width, weight 100 (drawn as
// the regular face) and the escapement in tenths of a degree.
CFont DisplayFont(int32_t height, int32_t escapement = 0);
// The same with a face of its own (an empty face is the default face).
CFont FaceFont(const CString& face, int32_t height, int32_t escapement = 0);
