/*
 * Draws and fills a list of colour swatches. One drawing routine serves both the rows of the
 * drop-down list, through the delegate, and the closed field, through paintEvent, so that both
 * look alike. A colour travels as item data under one role, from AddColors to the drawing and to
 * GetSelectedColor. m_colors can hold more colours than the list shows, because only the first
 * AddColors makes items.
 */
#include "ui/options/color_combo_box.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/gui/gdi_types.h"
#include "ui/platform/qt_text.h"

namespace {

constexpr int kInset = 2;
constexpr int kColorRole = Qt::UserRole;

// A RECT excludes its right and bottom edges, while a QRect made from two points includes the
// second one, hence the - 1: {2, 22, 50, 38} becomes 48 wide and 16 high.
QRect ToQRect(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

// Draws one item: window background, swatch framed in black, the label; selected items look
// like the others, a focused one gets the focus frame.
void DrawColorItem(QPainter* painter, const QRect& rect, const QString& label, const QVariant& color, bool enabled,
                   bool focused, const QPalette& palette) {
  painter->fillRect(rect, palette.color(QPalette::Base));
  if (focused) {
    painter->setPen(QPen(palette.color(QPalette::Text), 1, Qt::DotLine));
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
    // height, so it is shrunk by 1 to stay inside the item.
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
  }
  // paintEvent passes an invalid colour when nothing is selected; the field then shows only its
  // background and focus frame.
  if (!color.isValid()) return;
  // QRect::right() and bottom() name the last pixel inside, so + 1 turns them back into the
  // exclusive edges of a RECT.
  const CColorItemGeometry geometry = ColorItemGeometry({rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1});
  const QColor disabledText = palette.color(QPalette::Disabled, QPalette::WindowText);
  const QColor swatch = enabled ? ColorRefToQColor(color.toUInt()) : disabledText;
  painter->setPen(enabled ? palette.color(QPalette::Text) : disabledText);
  const QFontMetrics metrics(painter->font());
  // drawText takes the baseline, not the top of the text, so the ascent is added.
  painter->drawText(QPoint(geometry.textOrigin.x, geometry.textOrigin.y + metrics.ascent()), label);
  const QRect box = ToQRect(geometry.swatch);
  painter->fillRect(box, swatch);
  painter->setPen(Qt::black);
  painter->drawRect(box.adjusted(0, 0, -1, -1));
}

class CColorItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    DrawColorItem(painter, option.rect, index.data(Qt::DisplayRole).toString(), index.data(kColorRole),
                  option.state.testFlag(QStyle::State_Enabled), option.state.testFlag(QStyle::State_HasFocus),
                  option.palette);
  }
};

}  // namespace

const std::vector<COLORREF>& StandardColors() {
  static const std::vector<COLORREF> colors = {
      RGB(0, 0, 0),     RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),  RGB(0, 0, 128), RGB(128, 0, 128),
      RGB(0, 128, 128), RGB(128, 128, 128), RGB(192, 192, 192), RGB(255, 0, 0),    RGB(0, 255, 0), RGB(255, 255, 0),
      RGB(0, 0, 255),   RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255)};
  return colors;
}

CColorItemGeometry ColorItemGeometry(const RECT& item) {
  // A width, not a position, which is why item.left is added below: {10, 0, 110, 20} gives 50, a
  // swatch from 12 to 60 and a label at 62.
  const int half = (item.right - item.left) / 2;
  CColorItemGeometry geometry;
  geometry.textOrigin = {item.left + half + kInset, item.top + kInset};
  geometry.swatch = {item.left + kInset, item.top + kInset, item.left + half, item.bottom - kInset};
  return geometry;
}

CColorComboBox::CColorComboBox(QWidget* parent) : QComboBox(parent), m_colors(StandardColors()) {
  setItemDelegate(new CColorItemDelegate(this));
}

void CColorComboBox::AddColors(const std::vector<COLORREF>& colors, const CString& label, COLORREF current) {
  for (const COLORREF color : colors) {
    // The search covers what this loop has already added, so a colour repeated within colors is
    // taken once.
    if (std::find(m_colors.begin(), m_colors.end(), color) == m_colors.end()) m_colors.push_back(color);
  }
  if (m_filled) return;
  const QString text = ToQString(label);
  int selected = 0;
  for (const COLORREF color : m_colors) {
    // A full QComboBox ignores addItem, and count() - 1 would then name another colour's item.
    if (count() >= maxCount()) break;  // the list is full
    addItem(text, QVariant::fromValue(static_cast<uint>(color)));
    if (color == current) selected = count() - 1;
  }
  if (count() > 0) setCurrentIndex(selected);
  m_filled = true;
}

COLORREF CColorComboBox::GetSelectedColor() const {
  // 0 is also black, so a caller that must tell the two apart has to test currentIndex() first.
  return currentIndex() < 0 ? 0 : static_cast<COLORREF>(currentData(kColorRole).toUInt());
}

void CColorComboBox::SelectColor(COLORREF color) {
  for (int i = count() - 1; i >= 0; --i) {
    if (itemData(i, kColorRole).toUInt() == color) {
      setCurrentIndex(i);
      return;
    }
  }
}

void CColorComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.currentText.clear();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  // The style has drawn the frame and the arrow; the field between them is painted like a row of
  // the list.
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  const int index = currentIndex();
  DrawColorItem(&painter, field, currentText(), index < 0 ? QVariant() : itemData(index, kColorRole), isEnabled(),
                hasFocus(), palette());
}
