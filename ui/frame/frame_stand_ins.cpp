#include "ui/frame/frame_stand_ins.h"

#include <QLabel>
#include <QTimer>

#include "ui/platform/command_state.h"
#include "ui/platform/qt_text.h"

namespace {

constexpr int kTabKinds[] = {kTabKindResult, kTabKindVerticalText, kTabKindHorizontalText, kTabKindImage};

QWidget* WhiteArea(QWidget* parent) {
  auto* area = new QWidget(parent);
  area->setAutoFillBackground(true);
  QPalette palette = area->palette();
  palette.setColor(QPalette::Window, Qt::white);
  area->setPalette(palette);
  return area;
}

// A page that never loads: the document keeps what it shows.
class CNoPage : public CDocumentPage {
 public:
  bool LoadPage(const CString&, const CString&, const CHitList&, int, const CString&, const CString&, CDataSource*, int,
                int) override {
    return false;
  }
  bool HasPage() const override { return false; }
  void Clear() override {}
};

}  // namespace

CLeftPaneStandIn::CLeftPaneStandIn(const CString& caption, QWidget* parent)
    : QWidget(parent), m_caption(new QLabel(ToQString(caption), this)), m_area(WhiteArea(this)) {
  m_caption->setAlignment(Qt::AlignCenter);
  m_caption->setFrameShape(QFrame::Panel);
  m_caption->setFrameShadow(QFrame::Raised);
}

void CLeftPaneStandIn::resizeEvent(QResizeEvent*) {
  // The caption across the top, the tree one pixel below it.
  m_caption->setGeometry(0, 0, width(), kCaptionHeight);
  m_area->setGeometry(0, kCaptionHeight + 1, width(), std::max(0, height() - kCaptionHeight - 1));
}

CReaderPaneStandIn::CReaderPaneStandIn(CResultViewPane* results, QWidget* parent) : QTabWidget(parent) {
  addTab(results->Widget(), QString());
  for (int i = 1; i < 4; ++i) addTab(WhiteArea(this), QString());
  setTabPosition(QTabWidget::South);
  connect(this, &QTabWidget::currentChanged, this, [this] {
    if (m_tabChanged) QTimer::singleShot(0, this, [this] { m_tabChanged(); });
  });
}

void CReaderPaneStandIn::SetActiveIndex(int index) {
  if (index >= 0 && index < count()) setCurrentIndex(index);
}

int CReaderPaneStandIn::GetTabKind(int index) const {
  return index >= 0 && index < static_cast<int>(std::size(kTabKinds)) ? kTabKinds[index] : kTabKindNone;
}

void CReaderPaneStandIn::SetTabText(int index, const CString& text) { setTabText(index, ToQString(text)); }

void CReaderPaneStandIn::SetTabChangedHandler(std::function<void()> handler) { m_tabChanged = std::move(handler); }

QPoint CReaderPaneStandIn::GetScrollPosition(int index) const {
  return index >= 0 && index < 4 ? m_scroll[static_cast<size_t>(index)] : QPoint();
}

void CReaderPaneStandIn::ScrollTo(int index, QPoint position) {
  if (index >= 0 && index < 4) m_scroll[static_cast<size_t>(index)] = position;
}

int CReaderPaneStandIn::GetClientWidth(int index) const {
  QWidget* page = widget(index);
  return page ? page->width() : 0;
}

CFramePaneFactory StandInPaneFactory(const CString& treeCaption) {
  CFramePaneFactory factory;
  factory.makeTree = [treeCaption](QWidget* parent) { return std::make_unique<CLeftPaneStandIn>(treeCaption, parent); };
  factory.makeResults = [](QWidget* parent) { return std::make_unique<CResultViewStandIn>(parent); };
  factory.makeReader = [](const CReaderPaneContext& context) {
    return std::make_unique<CReaderPaneStandIn>(context.results, context.parent);
  };
  factory.makePage = [] { return std::make_unique<CNoPage>(); };
  return factory;
}
