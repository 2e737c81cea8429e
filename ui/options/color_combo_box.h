// CColorComboBox: a drop-down list of colour swatches. It offers the sixteen standard colours
// and then every further colour it is given; every item carries the same label, drawn to the
// right of its swatch, and the colour as its data. User-interface thread only.
#pragma once

#include <QComboBox>
#include <vector>

#include "platform/cstring.h"
#include "platform/gui/gdi_types.h"
#include "platform/types.h"

// Where an item of the rectangle draws: its swatch (the item shrunk by 2, up to its middle)
// and the top left of its label, just right of the middle.
struct CColorItemGeometry {
  RECT swatch;
  POINT textOrigin;
};
CColorItemGeometry ColorItemGeometry(const RECT& item);

class CColorComboBox : public QComboBox {
 public:
  explicit CColorComboBox(QWidget* parent = nullptr);

  // Appends the colours it does not hold yet, in order. The first call also fills the list,
  // one item of label per colour, and selects the last item of current (item 0 when none
  // is); later calls only extend the colours offered.
  void AddColors(const std::vector<COLORREF>& colors, const CString& label, COLORREF current);
  // The selected item's colour; 0 without a selection.
  COLORREF GetSelectedColor() const;
  // Selects the last item of the colour; without one the selection stays.
  void SelectColor(COLORREF color);

  const std::vector<COLORREF>& Colors() const { return m_colors; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<COLORREF> m_colors;
  bool m_filled = false;
};

// The sixteen standard colours, in the order the list offers them.
const std::vector<COLORREF>& StandardColors();
