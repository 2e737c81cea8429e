// CPreviewStatic: the options sheet's sample of the display colours and face: a frame of three
// columns, each showing a short text top to bottom, normal, selected and matched, in their
// colours. User-interface thread only.
#pragma once

#include <QWidget>
#include <array>

#include "platform/cstring.h"
#include "platform/gui/gdi_types.h"
#include "platform/types.h"

// The sample's layout in a client rectangle for the three column texts' lengths.
struct CPreviewLayout {
  RECT frame;                     // the client shrunk by 5: the outline
  std::array<int, 2> dividers;    // x of the lines at one and two thirds
  std::array<RECT, 3> textAreas;  // each column shrunk by 2
  std::array<int, 3> pitches;     // the character pitch of each column
  int fontHeight;                 // from the first column and the longest text
};
CPreviewLayout LayoutPreview(const RECT& client, const std::array<int, 3>& textLengths);
// The smaller of the area's width and its height shared among length characters.
int CharacterPitch(const RECT& area, int length);
// Where the character at index of a column with that pitch is drawn (its top left).
POINT CharacterPosition(const RECT& area, int pitch, int index);

class CPreviewStatic : public QWidget {
 public:
  explicit CPreviewStatic(QWidget* parent = nullptr) : QWidget(parent) {}

  // The three texts: normal, selected, matched.
  void SetTexts(const std::array<CString, 3>& texts) { m_texts = texts; }

  COLORREF m_bkColor = 0;
  COLORREF m_textColor = 0;
  COLORREF m_frameColor = 0;
  COLORREF m_selectBkColor = 0;
  COLORREF m_selectColor = 0;
  COLORREF m_matchBkColor = 0;
  COLORREF m_matchColor = 0;
  CString m_fontName;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::array<CString, 3> m_texts;
};
