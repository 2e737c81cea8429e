#include "ui/frame/frame_tree_host.h"

#include <algorithm>

#include "service/client/data_source.h"
#include "ui/doc/document.h"
#include "ui/frame/frame_test_fixture.h"
#include "ui/platform/fake_data_source.h"
#include "ui/tree/library_node_kinds.h"
#include "ui/tree/library_tree_view.h"

namespace {

class FrameTreeTest : public FrameTest {
 protected:
  void SetUp() override { LogInToOneClassLibrary(m_fake); }

  ScopedFakeConnection m_fake;
};

TEST_F(FrameTreeTest, TheLibraryTreeStandsInTheLeftPaneAndDrivesTheResultView) {
  CFramePictures pictures;
  CString missing;
  ASSERT_TRUE(LoadFramePictures(m_app.programFolder, kToolbarButtonCount, &pictures, &missing));
  CFramePaneFactory panes = RecordingPanes();
  panes.makeTree = MakeFrameLibraryTree;
  CMainFrame frame(m_app, panes);
  ASSERT_TRUE(frame.Create(pictures));
  auto* tree = dynamic_cast<CLeftView2*>(frame.GetLeftView());
  ASSERT_NE(tree, nullptr);
  tree->InitialUpdate();
  // Whatever setting up the frame and the tree recorded is dropped, so a match below can come only
  // from the selection.
  calls.clear();
  tree->Tree().setCurrentItem(tree->Tree().topLevelItem(0));
  EXPECT_NE(std::find(calls.begin(), calls.end(), "ShowSearchResult(7,,)"), calls.end());
  EXPECT_EQ(frame.GetReaderDoc()->GetClassPath(), u"经部/");
  EXPECT_EQ(m_app.GetCurrentClassId(), 7);

  // A node without an action drops the class and keeps the result page the links moved to.
  m_app.SetResultScope(7, 20);
  const CTreeItemKey searches = CTreeItemKey::Number(NODE_FIXED, kSearchHistoryRoot);
  // Selecting this node must change the class from 7 to -1 while the result start stays at the 20
  // set above.
  tree->Tree().setCurrentItem(tree->Tree().FindChildByKey(nullptr, searches));
  EXPECT_EQ(m_app.GetCurrentClassId(), -1);
  EXPECT_EQ(m_app.GetResultStart(), 20);
}

}  // namespace
