// CDisplaySettings: the one process-wide record every drawing of the page model reads: the
// colour of each kind of page content, the text face and the face for characters outside the
// Basic Multilingual Plane, how 1-bit pictures are coloured, the mouse-tool cursors and the
// punctuation mapping tables. Filled from the user's "context.xml" (docs/formats/context_xml.md).
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "common/punctuation.h"
#include "platform/cstring.h"
#include "platform/gui/gdi_types.h"
#include "platform/types.h"

class CGlyphRasterizer;
class QCursor;
// A cursor the settings hand out but do not own.
using HCURSOR = const QCursor*;

class CDisplaySettings {
 public:
  static constexpr int kTableCount = 4;
  static constexpr int kCursorCount = 8;
  static constexpr int kColorCount = 13;
  // The colour kinds of GetColor.
  enum ColorKind {
    kDefaultColor = 0,
    kBackground = 1,
    kFrame = 2,
    kSelect = 3,
    kSelectBk = 4,
    kMatch = 5,
    kMatchBk = 6,
    kTitle = 7,
    kTitleBk = 8,
    kNoteText = 9,
    kNoteTextBk = 10,
    kNoteMark = 11,
    kNoteMarkBk = 12,
  };
  // How 1-bit page pictures are coloured (the scheme's "image"); any other stored value
  // reads as kBlackOnWhite.
  enum PictureColourMode {
    kBlackOnWhite = 1,
    kWhiteOnBlack = 2,
    kSchemeColours = 3,  // ink in the default colour on the page background
  };

  // The process-wide settings, made on first use: no tables, no cursors, the built-in
  // colours, picture mode 1, empty texts. Valid until ReleaseInstance.
  static CDisplaySettings* GetInstance();
  // Destroys the process-wide settings (their tables and rasteriser, not the cursors).
  static void ReleaseInstance();

  CDisplaySettings();
  virtual ~CDisplaySettings();
  CDisplaySettings(const CDisplaySettings&) = delete;
  CDisplaySettings& operator=(const CDisplaySettings&) = delete;

  // The punctuation tables, by their index.
  enum PunctuationTable {
    kVerticalToHorizontal = 0,
    kHorizontalToVertical = 1,
    kSingleUnitTable = 2,       // a one-unit glyph's replacement; start-up never fills it
    kSingleUnitFirstTable = 3,  // the same, before table 2's; start-up never fills it
  };
  // Takes the table of kPunctMapSize entries for 0 <= index < 4 (an index outside drops
  // it); returns index.
  int SetPunctuationTable(int index, CPunctMap table);
  // The table of the index; null when none is set or the index is outside 0..3.
  const uint16_t* GetPunctuationTable(int index) const;

  // The colour (0x00BBGGRR) of the kind; kinds outside 1..12 give the default colour.
  COLORREF GetColor(int kind) const;
  // The cursor of the kind (kind 12, the tools' cursor, is index 5); null when unset.
  HCURSOR GetCursor(int kind) const;
  // A PictureColourMode.
  int GetPictureColourMode() const { return m_pictureColourMode; }
  // The text face: empty before the first successful Load, else "宋体" or the configured one.
  CString GetFontName() const { return m_fontName; }
  // The face for characters outside the BMP, read afresh from the file of the last
  // successful Load: its "cjkb_font" of //config/layout, else kSupplementaryFace (none of the
  // Windows faces holds the extensions).
  CString GetCjkbFont() const;
  int GetPageMarkBitmapId() const { return m_pageMarkBitmapId; }
  // The interface code page the page captions are written for (936, 950 or 932); 936 until set.
  int GetCaptionCodePage() const { return m_captionCodePage; }
  void SetCaptionCodePage(int codePage) { m_captionCodePage = codePage; }
  // Where to draw ch, in a font of fontHeight (its cell height), in the cell so that its ink
  // sits as on the printed page (the glyph rasteriser's AlignGlyph); an empty face means the
  // text face. Makes the rasteriser on first use.
  POINT GetGlyphInkBox(char16_t ch, const RECT& cell, bool vertical, const CString& face, int fontHeight);
  // The file of the last successful Load; empty before one.
  const CString& GetSettingsPath() const { return m_settingsPath; }

  // Reads the colour scheme of the code page and the faces from the file. cursors, when not
  // null, are eight handles kept with the third and fourth exchanged; they and the bitmap
  // id are taken whether or not the file loads. 1 when the file was read; 0 when it cannot
  // be loaded, everything else then kept. reserved is not read.
  int Load(const CString& path, int codePage, const HCURSOR* cursors, int pageMarkBitmapId, int reserved);

 private:
  std::array<CPunctMap, kTableCount> m_tables;
  std::array<HCURSOR, kCursorCount> m_cursors{};
  int m_pictureColourMode = kBlackOnWhite;
  std::array<COLORREF, kColorCount> m_colors;
  std::unique_ptr<CGlyphRasterizer> m_rasterizer;
  CString m_settingsPath;
  CString m_fontName;
  int m_pageMarkBitmapId = 0;
  int m_captionCodePage = 936;
};
