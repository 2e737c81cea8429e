// The reader started offline on the sample library (reader_offline_fixture.h) with its window
// shown, and its panes as the tests reach them: the library tree, the result view, the reader
// view and the document.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include "tests/end_to_end/reader_offline_fixture.h"
#include "ui/doc/document.h"
#include "ui/frame/reader_view_pane.h"
#include "ui/platform/qt_text.h"
#include "ui/results/html_pane.h"
#include "ui/results/result_pane.h"
#include "ui/search/search_condition.h"
#include "ui/tree/library_node_kinds.h"
#include "ui/tree/library_tree_view.h"

namespace orvi::test {

class StartedReaderTest : public ReaderOfflineTest {
 protected:
  void SetUp() override {
    ReaderOfflineTest::SetUp();
    if (HasFatalFailure()) return;
    m_frame = StartReader();
    ASSERT_NE(m_frame, nullptr);
    m_tree = dynamic_cast<CLeftView2*>(m_frame->GetLeftView());
    m_results = dynamic_cast<CResultPane*>(m_frame->GetResultView());
    m_pane = dynamic_cast<CReaderViewPane*>(m_frame->GetTabView());
    ASSERT_TRUE(m_tree && m_results && m_pane);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame));
  }

  // Makes the frame the active window, as a click on it would; where no window manager runs, a
  // closed dialog leaves no window active, and the frame's keys then reach nothing.
  void ActivateWindow() {
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame));
  }
  CDataTreeCtrl& Tree() { return m_tree->Tree(); }
  // The fixed root of the tree numbered number (kMarkerRoot and the two history roots).
  QTreeWidgetItem* Root(int number) { return Tree().FindChildByKey(nullptr, CTreeItemKey::Number(NODE_FIXED, number)); }
  COrviReaderDoc& Doc() { return *m_frame->GetReaderDoc(); }
  HtmlPane& Pane() { return *m_results->View().Pane(); }
  // The text of the result page shown.
  CString Shown() { return FromQString(Pane().toPlainText()); }
  // Runs a search command with the condition's field set and its dialog answered OK.
  void Search(int command, CString CSearchCondition::*field, const CString& text) {
    m_frame->App().GetSearchCondition().*field = text;
    QTimer::singleShot(0, [] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
    });
    ASSERT_TRUE(m_frame->Router().Dispatch(command));
  }

  CMainFrame* m_frame = nullptr;
  CLeftView2* m_tree = nullptr;
  CResultPane* m_results = nullptr;
  CReaderViewPane* m_pane = nullptr;
};

}  // namespace orvi::test
