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
  void SetUp() override {
    int tokenLength = 0;
    CString token;
    ASSERT_EQ(CDataSource::GetInstance(0)->Login(u"reader", u"", u"", 1, 201, 0, tokenLength, token, u""), 1);
    m_fake.Script().ScriptReply(u"CLASSIFICATION@",
                                CFakeReply::Text(u"<r><data><item ID='7' name='经部'/></data></r>"));
    m_fake.Script().ScriptReply(u"BOOK_LIST@", CFakeReply::Text(u"<books/>"));
  }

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
  calls.clear();
  tree->Tree().setCurrentItem(tree->Tree().topLevelItem(0));
  EXPECT_NE(std::find(calls.begin(), calls.end(), "ShowSearchResult(7,,)"), calls.end());
  EXPECT_EQ(frame.GetReaderDoc()->GetClassPath(), u"经部/");
  EXPECT_EQ(m_app.GetCurrentClassId(), 7);
}

}  // namespace
