// Drawing of the root and the sheets: the passes a sheet hands its children, its background,
// frame lines, page picture and caption, and printing one sheet per printer page.
#include <algorithm>

#include "page/display_settings.h"
#include "page/draw_support.h"
#include "page/page_geometry.h"
#include "page/page_root.h"
#include "page/page_sheet.h"
#include "platform/gui/device_context.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/printer_dc.h"

namespace {

// Over a page picture of this content type the match runs are outlined.
constexpr char16_t kOutlinedContentType[] = u"text/x-okb-document4";

// This gap is in page units and is added before scaling, so it grows with the zoom.
constexpr int32_t kCaptionBelowPicture = 5;
constexpr int32_t kCaptionFontShare = 60;
// The sheet was grown by a thirtieth for the caption: it sits just under the text area.
constexpr int32_t kTextAreaShare = 31;
// Where a printed sheet starts: this fraction of the page width in from the top-left corner.
constexpr int32_t kPrintMarginShare = 90;

}  // namespace

// The surround is filled first because the sheets draw over it. Filling starts at the window
// origin rather than at (0, 0), so a shifted origin still gets its whole visible part covered; a
// printing pass leaves the paper bare.
int32_t CPageRoot::Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) {
  if (!IsPrintingPass(flags)) {
    const POINT origin = dc->GetWindowOrg();
    dc->FillSolidRect(
        RECT{origin.x, origin.y, origin.x + GetSystemMetrics(SM_CXSCREEN), origin.y + GetSystemMetrics(SM_CYSCREEN)},
        kPageSurroundColor);
  }
  return CElementContainer::Draw(dc, clip, pass, flags);
}

// Sheet numbers are 1-based and inclusive. They are clamped to the children, so 0 to 9 on three
// sheets prints 1 to 3, and an empty range starts no page. The clip is in page units and is tested
// by each sheet in turn, so it has to reach every sheet that should appear.
int32_t CPageRoot::Print(CPrinterDC* dc, const RECT& clip, int32_t pass, int32_t flags, int32_t first, int32_t last) {
  first = std::max(first, 1);
  last = std::min(last, GetChildCount());
  const int32_t margin = dc->GetDeviceCaps(HORZRES) / kPrintMarginShare;
  for (int32_t number = first; number <= last; ++number) {
    // Stopping here leaves nothing to undo, since no origin has been moved and no page begun; the
    // result is still 1.
    if (dc->StartPage() <= 0) {
      break;
    }
    CPageElement* sheet = GetChild(number - 1);
    const RECT shown = ScaleRect(sheet->GetRect(DrawsArrangementA(flags)));
    // Logical window.left, window.top maps to the viewport origin, so the sheet's scaled corner
    // lands on the margin wherever it lies in the root. With 4500 device pixels across, the margin
    // is 50, and a sheet whose scaled left is 800 prints from x = 50.
    const POINT window = dc->SetWindowOrg(shown.left, shown.top);
    const POINT viewport = dc->SetViewportOrg(margin, margin);
    sheet->Draw(dc, clip, pass, flags | kDrawPrinting);
    dc->SetViewportOrg(viewport.x, viewport.y);
    dc->SetWindowOrg(window.x, window.y);
    dc->EndPage();
  }
  return 1;
}

// The result is 0 when a picture page is asked for arrangement B or its image is not found, and 1
// otherwise, even when the clip misses the sheet.
int32_t CPageSheet::Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) {
  const bool useA = DrawsArrangementA(flags);
  if (m_picturePage) {
    if (!useA) {
      return 0;
    }
    // A picture page turns whatever pass it is given into the picture pass, unless only the text
    // layer is wanted.
    if ((flags & kDrawTextLayerOnly) == 0) {
      pass = kPassPicture;
    }
  }
  const RECT& own = GetRect(useA);
  if (!RectsIntersect(own, clip)) {
    return 1;
  }
  CPageRoot* root = GetPageRoot();
  const double zoom = PageZoom(this);
  const bool printing = IsPrintingPass(flags);
  const RECT& a = GetRect(true);
  const int32_t middle = static_cast<int32_t>((int64_t{a.left} + a.right) / 2);

  if (pass == kPassPicture) {
    CPageImage* picture = root != nullptr ? root->FindImage(GetImageName()) : nullptr;
    if (picture == nullptr) {
      return 0;
    }
    picture->DrawScaled(dc, zoom, own.left, own.top, own.right, own.bottom);
    picture->DrawDiscPrompt(dc, zoom, own);
    // The outlines have to follow the picture, which would otherwise cover them.
    if (root->GetContentType() == kOutlinedContentType) {
      CElementContainer::Draw(dc, clip, kPassMatchOutlines, flags);
    }
    const POINT at = ScalePoint(middle, SaturateToInt32(int64_t{a.bottom} + kCaptionBelowPicture));
    DrawCaption(dc, at, printing);
    return 1;
  }

  const CDisplaySettings* settings = CDisplaySettings::GetInstance();
  // The background goes down before any child pass, or it would paint over the characters.
  if (!printing) {
    dc->FillSolidRect(ScaleRect(own), settings->GetColor(CDisplaySettings::kBackground));
  }
  CElementContainer::Draw(dc, clip, kPassCharacters, flags);
  // Frames, frame lines and the caption belong to arrangement A only; B gets background,
  // characters, picture blocks when asked for, and marks.
  if (useA) {
    CElementContainer::Draw(dc, clip, kPassFrames, flags);
    DrawFrameLines(dc, printing ? kColorBlack : settings->GetColor(CDisplaySettings::kFrame));
  }
  if (pass == kViewPassWithPictures && (flags & kDrawTextLayerOnly) == 0) {
    CElementContainer::Draw(dc, clip, kPassPictureBlocks, flags);
  }
  CElementContainer::Draw(dc, clip, kPassMarks, flags);
  if (useA) {
    // On a sheet 3100 units high the caption starts 3000 below the top: 3000 of text area plus its
    // thirtieth, 100. The 64-bit arithmetic keeps the product from overflowing.
    const int64_t top = a.top + (int64_t{a.bottom} - a.top) * (kTextAreaShare - 1) / kTextAreaShare;
    DrawCaption(dc, ScalePoint(middle, SaturateToInt32(top)), printing);
  }
  return 1;
}

void CPageSheet::DrawFrameLines(CDC* dc, COLORREF color) {
  const double zoom = PageZoom(this);
  for (const CFrameLine& line : m_frameLines) {
    // Without the minimum, a line of width 1 at zoom 0.5 would truncate to a pen width of 0.
    const CPen pen(PS_SOLID, std::max(1, TruncatedScale(line.width, zoom)), color);
    DrawRectOutline(dc, ScaleRect(line.rect), pen);
  }
}

// On screen the caption gives this sheet's number and the page count in the language of the
// caption code page; in print it names the book and page taken from the root's title.
CString CPageSheet::GetCaption(bool printing) {
  const CPageRoot* root = GetPageRoot();
  const int32_t pageCount = root != nullptr ? root->GetPageCount() : 0;
  if (!printing) {
    const int codePage = CDisplaySettings::GetInstance()->GetCaptionCodePage();
    const char16_t* format = codePage == 950 ? u"第%d頁/共%d頁" : codePage == 932 ? u"%d/%dページ" : u"第%d页/共%d页";
    return FormatText(format, m_pageNumber, pageCount);
  }
  CString title = root != nullptr ? root->GetTitle() : CString();
  const int scheme = title.Find(u"//");
  if (scheme >= 0) {
    title = title.Mid(scheme + 2);
  }
  // The title "lib//BK/chap/1" has lost "lib//" by now, so the book is "BK" and the page is "1".
  // With no slash left, the book is empty and the page is the whole title, because a failed
  // ReverseFind gives -1 and Mid then starts at 0.
  const int firstSlash = title.Find(u'/');
  const CString book = firstSlash >= 0 ? title.Left(firstSlash) : CString();
  const CString page = title.Mid(title.ReverseFind(u'/') + 1);
  return FormatText(u"%s %s 共%d页", book, page, pageCount);
}

void CPageSheet::DrawCaption(CDC* dc, const POINT& at, bool printing) {
  const RECT& a = GetRect(true);
  // The font height follows the width of arrangement A: a sheet 1200 units wide at zoom 2 gets a
  // height of 40.
  const int32_t height =
      TruncatedScale((int64_t{a.right} - a.left) / static_cast<double>(kCaptionFontShare), PageZoom(this));
  const CFont previousFont = dc->SelectObject(DisplayFont(height));
  const COLORREF color = printing ? kColorBlack
                                  : CDisplaySettings::GetInstance()->GetColor(CDisplaySettings::kDefaultColor);
  const COLORREF previousColor = dc->SetTextColor(color);
  dc->TextOut(at.x, at.y, GetCaption(printing));
  dc->SetTextColor(previousColor);
  dc->SelectObject(previousFont);
}
