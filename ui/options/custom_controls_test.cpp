/*
 * Checks the custom controls of the options sheet: the colour combo and its geometry, the combo of
 * numbered lists, the hover button and the pin popup. The list tests read the fixture's context
 * file, and one of them writes its own content first to control the default values. The button and
 * popup tests send Qt events to real widgets and then look at the state or at the messages the
 * owner was told.
 */
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>

#include "ui/options/color_combo_box.h"
#include "ui/options/hover_button.h"
#include "ui/options/options_test_fixture.h"
#include "ui/options/orvi_combo_box.h"
#include "ui/options/pin_popup.h"

namespace {

using CustomControlsTest = OptionsTest;

// The colours of the list items in order. itemData without a role reads Qt::UserRole, which is
// where the combo keeps them.
std::vector<COLORREF> ItemColors(const CColorComboBox& combo) {
  std::vector<COLORREF> colors;
  for (int i = 0; i < combo.count(); ++i) colors.push_back(combo.itemData(i).toUInt());
  return colors;
}

TEST_F(CustomControlsTest, ColorComboOffersTheStandardColoursThenTheFirstCallsNewOnes) {
  CColorComboBox combo;
  const std::vector<COLORREF>& standard = StandardColors();
  ASSERT_EQ(standard.size(), 16u);
  EXPECT_EQ(standard.front(), RGB(0, 0, 0));
  EXPECT_EQ(standard[1], RGB(128, 0, 0));
  EXPECT_EQ(standard[8], RGB(192, 192, 192));
  EXPECT_EQ(standard.back(), RGB(255, 255, 255));
  EXPECT_EQ(combo.GetSelectedColor(), 0u);  // nothing selected yet

  // Only one of the three colours is new: RGB(255, 0, 0) is a standard colour and the last one
  // repeats the first. The list therefore gets 16 + 1 items, and the new colour, being the current
  // one, is selected at index 16.
  combo.AddColors({RGB(1, 2, 3), RGB(255, 0, 0), RGB(1, 2, 3)}, u"文字颜色", RGB(1, 2, 3));
  std::vector<COLORREF> expected = standard;
  expected.push_back(RGB(1, 2, 3));
  EXPECT_EQ(ItemColors(combo), expected);
  EXPECT_EQ(combo.currentIndex(), 16);
  EXPECT_EQ(combo.itemText(3), QStringLiteral("文字颜色"));

  // A later call extends the colours but not the list, and keeps the selection.
  combo.AddColors({RGB(9, 9, 9)}, u"x", RGB(9, 9, 9));
  // 16 standard colours, one from the first call and one from this call make 18 offered colours,
  // while the list stays at 17 items.
  EXPECT_EQ(combo.Colors().size(), 18u);
  EXPECT_EQ(combo.count(), 17);
  EXPECT_EQ(combo.GetSelectedColor(), RGB(1, 2, 3));
}

TEST_F(CustomControlsTest, ColorComboSelection) {
  struct Case {
    const char* name;
    COLORREF current;
    int selected;
  };
  // RGB(0, 0, 255) is at index 12 of the standard order, counted from 0. The second case falls
  // back to item 0, which is black.
  const Case cases[] = {{"an offered colour", RGB(0, 0, 255), 12},
                        {"a colour outside the list selects black", RGB(7, 7, 7), 0}};
  for (const Case& c : cases) {
    CColorComboBox combo;
    combo.AddColors({}, u"", c.current);
    EXPECT_EQ(combo.currentIndex(), c.selected) << c.name;
  }
  CColorComboBox combo;
  combo.AddColors({}, u"", RGB(0, 0, 0));
  combo.SelectColor(RGB(255, 255, 0));
  EXPECT_EQ(combo.GetSelectedColor(), RGB(255, 255, 0));
  combo.SelectColor(RGB(7, 7, 7));  // not offered: the selection stays
  EXPECT_EQ(combo.GetSelectedColor(), RGB(255, 255, 0));
  // Without a selection the result is 0, the same value as black.
  combo.setCurrentIndex(-1);
  EXPECT_EQ(combo.GetSelectedColor(), 0u);
}

TEST_F(CustomControlsTest, ColorItemGeometry) {
  // Half of the width 100 is 50. The swatch runs from 0 + 2 to 50 and from 20 + 2 to 40 - 2, and
  // the label starts at 50 + 2.
  const CColorItemGeometry g = ColorItemGeometry({0, 20, 100, 40});
  EXPECT_EQ(g.swatch.left, 2);
  EXPECT_EQ(g.swatch.top, 22);
  EXPECT_EQ(g.swatch.right, 50);
  EXPECT_EQ(g.swatch.bottom, 38);
  EXPECT_EQ(g.textOrigin.x, 52);
  EXPECT_EQ(g.textOrigin.y, 22);
  // An item that does not start at 0 keeps its swatch in its own left half.
  const CColorItemGeometry moved = ColorItemGeometry({10, 0, 110, 20});
  EXPECT_EQ(moved.swatch.right, 60);
  EXPECT_EQ(moved.textOrigin.x, 62);
}

TEST_F(CustomControlsTest, OrviComboLoadsANumberedList) {
  const CString path = ContextPath();
  COrviComboBox combo;
  // The arguments after the path are the list's id, the value to select and the code page.
  ASSERT_TRUE(combo.LoadItems(path, 1020, 2, 936));
  EXPECT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.currentText(), QStringLiteral("白字黑底"));
  EXPECT_EQ(combo.GetSelectedValue(), 2);
  EXPECT_EQ(combo.XmlPath(), path);
  EXPECT_EQ(combo.ListId(), 1020);

  ASSERT_TRUE(combo.LoadItems(path, 1033, 8, 0));  // code page 0: the list of that id
  EXPECT_EQ(combo.GetSelectedValue(), 8);
  ASSERT_TRUE(combo.LoadItems(path, 1020, 99, 932));  // no item of the value: the first
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(combo.currentText(), QStringLiteral("白地に黒"));
}

TEST_F(CustomControlsTest, OrviComboTakesTheListsDefaultForMinusOne) {
  // The value 2 occurs twice in the first list, which shows which of the two items wins. The
  // default 7 of the second list fits none of its items.
  WriteContext(
      "<c><items id='1019' lang='936' default='2'><item normal='1' text='a'/><item normal='2' text='b'/>"
      "<item normal='2' text='c'/></items><items id='1020' lang='936' default='7'><item normal='1' text='d'/>"
      "</items></c>");
  COrviComboBox combo;
  ASSERT_TRUE(combo.LoadItems(ContextPath(), 1019, -1, 936));
  EXPECT_EQ(combo.currentText(), QStringLiteral("c"));  // the last item of the value
  ASSERT_TRUE(combo.LoadItems(ContextPath(), 1020, -1, 936));
  EXPECT_EQ(combo.currentText(), QStringLiteral("d"));  // no item of the default: the first
}

TEST_F(CustomControlsTest, OrviComboRefusals) {
  struct Case {
    const char* name;
    CString path;
    int listId;
  };
  const Case cases[] = {{"empty path", CString(), 1020},
                        {"missing file", ContextPath() + u".missing", 1020},
                        {"missing list", ContextPath(), 4242}};
  for (const Case& c : cases) {
    COrviComboBox combo;
    // A good load comes first, so the zero count below proves that a refused load also removes the
    // earlier items.
    ASSERT_TRUE(combo.LoadItems(ContextPath(), 1020, 1, 936));
    EXPECT_FALSE(combo.LoadItems(c.path, c.listId, 1, 936)) << c.name;
    EXPECT_EQ(combo.count(), 0) << c.name;
    EXPECT_EQ(combo.GetSelectedValue(), 0) << c.name;
  }
}

TEST_F(CustomControlsTest, HoverButtonRaisesWhileTheMouseIsOverIt) {
  CHoverButton button;
  button.resize(20, 20);
  button.show();
  // The event is sent directly to the button, so the real mouse pointer need not be over it.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&button, &enter);
  EXPECT_TRUE(button.IsHover());
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(button.IsHover());  // pressing ends the raised state
  EXPECT_TRUE(button.IsPressed());
  // The release has to come before the next enter event, because the button ignores entering while
  // it is pressed.
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
  QApplication::sendEvent(&button, &enter);
  EXPECT_TRUE(button.IsHover());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&button, &leave);
  EXPECT_FALSE(button.IsHover());
}

TEST_F(CustomControlsTest, PinPopupTellsItsOwnerAndGivesTheHostedWindowBack) {
  QWidget home;
  auto* hosted = new QLabel(&home);
  // Declared outside the block because the popup's callback holds a reference to it and must not
  // outlive it.
  std::vector<int> told;
  {
    CPinPopupWnd popup;
    // A call with neither a callback nor a window to host is refused, and the same popup can still
    // be created afterwards.
    EXPECT_FALSE(popup.Create(QRect(10, 10, 200, 120), nullptr, {}, nullptr));
    ASSERT_TRUE(popup.Create(
        QRect(10, 10, 200, 120), nullptr, [&told](int m) { told.push_back(m); }, hosted));
    EXPECT_EQ(hosted->parentWidget(), &popup);
    EXPECT_EQ(hosted->geometry().top(), 2 + 19);
    QTest::mouseClick(popup.PinButton(), Qt::LeftButton);
    ASSERT_EQ(told, std::vector<int>{kPinClickedMessage});
    // The focus is in none of the popup's windows.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    // Called directly, so that the test need not wait for a timer to run out.
    popup.OnTimer();
    EXPECT_EQ(told.back(), kPinFocusLostMessage);
  }
  // The popup is destroyed at the end of the block. Had the label still been its child, Qt would
  // have deleted it too, so it must be back with its first parent by then.
  EXPECT_EQ(hosted->parentWidget(), &home);
}

}  // namespace
