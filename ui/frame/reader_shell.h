// CReaderShell: the windows of the reader's start-up. It runs the login dialog in network mode,
// loads the mouse-tool cursors, and makes and shows the main frame with its splash in offline
// mode; a missing picture resource ends start-up with a message before any window shows.
// With ORVI_EXIT_WHEN_IDLE set (for the benchmarks), the main window prints its idle marker
// once shown, painted and idle, and ends the event loop (ui/platform/idle_marker.h).
// main() makes one, hands it to COrviReaderApp and keeps it until after ExitInstance.
// User-interface thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "ui/app/reader_app.h"
#include "ui/frame/frame_panes.h"
#include "ui/frame/frame_pictures.h"

class CAppEventFilter;
class CMainFrame;
class CFrameApp;
class CIdleMarker;

// The panes of the frame, given the interface texts of start-up.
using PaneFactoryMaker = std::function<CFramePaneFactory(const CUiTexts& texts)>;

// The panes the reader has now: the reader view over the page holder, and stand-ins of the
// library tree and the result view.
CFramePaneFactory ReaderPaneFactory(const CUiTexts& texts);

class CReaderShell : public CAppShell {
 public:
  explicit CReaderShell(PaneFactoryMaker panes = ReaderPaneFactory);
  ~CReaderShell() override;

  bool RunLoginDialog(COrviReaderApp& app) override;
  const HCURSOR* LoadCursors(COrviReaderApp& app) override;
  bool CreateMainWindow(COrviReaderApp& app) override;
  void DestroyMainWindow() override;

  // The main frame once made.
  CMainFrame* Frame() const { return m_frame.get(); }

 private:
  PaneFactoryMaker m_panes;
  ToolCursors m_cursors;
  std::array<HCURSOR, CDisplaySettings::kCursorCount> m_cursorHandles{};
  std::unique_ptr<CFrameApp> m_frameApp;
  std::unique_ptr<CAppEventFilter> m_filter;
  std::unique_ptr<CMainFrame> m_frame;
  std::unique_ptr<CIdleMarker> m_idleMarker;
};
