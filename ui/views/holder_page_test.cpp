// The page views over the real page holder: a page reply opened by the document is fitted,
// painted and selected with the mouse, and the selection tool's right click opens the menu.
#include "ui/views/holder_page.h"

#include <QTest>

#include "page/page_tool.h"
#include "platform/gui/device_context.h"
#include "ui/doc/document.h"
#include "ui/views/orvi_base_view.h"
#include "ui/views/view_messages.h"
#include "ui/views/view_test_fixture.h"

namespace {

class HolderPageTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    m_pageXml = view_test::kTwoRowPageXml;
    ViewTest::SetUp();
    m_view.SetKind(TabKind::kVerticalText);
    m_view.SetDrawMode(3);
    m_view.SetDrawFlags(0x200000);
    m_view.resize(400, 300);
    m_view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
    m_docHost.m_update = [this](UpdateHint hint) { m_view.OnUpdate(hint); };
  }
  void TearDown() override { m_docHost.m_update = nullptr; }

  // The page opened as the frame does it: the load's update, then its message 1042.
  void Open() {
    ASSERT_EQ(m_holderDoc.OpenLocation(u"千字文", u"D/c1", ScrollRequest::kRestore, MatchOperation::kFirst), 0);
    m_view.HandleMessage(kMsgReapplyView, 0, 0);
  }
  // The display point of a page point at the view's zoom and scroll.
  QPoint ToClient(int x, int y) const {
    const double zoom = m_holderDoc.GetZoom(true);
    const POINT scroll = m_view.GetScrollPosition();
    return {static_cast<int>(x * zoom) - scroll.x, static_cast<int>(y * zoom) - scroll.y};
  }

  COrviReaderDoc m_holderDoc{&m_docHost, &MakeHolderPage};
  COrviBaseView m_view{&m_holderDoc, &m_host};
};

TEST_F(HolderPageTest, AnOpenedPageIsFittedPaintedAndSelectedWithTheMouse) {
  Open();
  CPageHolder* holder = PageHolderOf(m_holderDoc);
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(holder->HasPage());
  EXPECT_DOUBLE_EQ(m_holderDoc.GetZoom(true), m_view.FitHeightZoom());
  ASSERT_NE(holder->GetTool(), nullptr);
  EXPECT_EQ(holder->GetTool()->GetView(), &m_view);

  const QImage shown = m_view.viewport()->grab().toImage();
  int ink = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) ink += (shown.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
  }
  EXPECT_GT(ink, 100);

  // A drag down the first row selects its characters.
  QTest::mousePress(m_view.viewport(), Qt::LeftButton, {}, ToClient(360, 30));
  QMouseEvent move(QEvent::MouseMove, ToClient(360, 150), m_view.viewport()->mapToGlobal(ToClient(360, 150)),
                   Qt::NoButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(m_view.viewport(), &move);
  QTest::mouseRelease(m_view.viewport(), Qt::LeftButton, {}, ToClient(360, 150));
  EXPECT_FALSE(holder->GetSelectedText(true, false).IsEmpty());

  // The tool's right click asks the view for the context menu, with the selection's count.
  int menus = 0;
  m_host.m_menuFactory = [&menus](QWidget* parent) {
    ++menus;
    return new QMenu(parent);
  };
  QTest::mouseClick(m_view.viewport(), Qt::RightButton, {}, ToClient(360, 60));
  QCoreApplication::processEvents();
  EXPECT_EQ(menus, 1);
}

TEST_F(HolderPageTest, AViewPaintsStraightOnItsSurfaceWithTheBufferedPixels) {
  Open();
  CPageHolder* holder = PageHolderOf(m_holderDoc);
  ASSERT_NE(holder, nullptr);
  const QImage shown = m_view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The same paint into a memory context, which the holder buffers.
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(shown.width(), shown.height(), 1, 32, nullptr));
  CDC screen;
  screen.CreateCompatibleDC(nullptr);
  screen.SelectObject(&bitmap);
  const POINT scroll = m_view.GetScrollPosition();
  screen.SetViewportOrg(-scroll.x, -scroll.y);
  ASSERT_EQ(holder->Draw(&screen, 3, m_host.ImageMode() | 0x200000), 1);
  EXPECT_TRUE(bitmap.GetImage() == shown);
}

}  // namespace
