// The library tree as the frame's left pane: CLeftView2 of ui/tree over a host that reaches the
// main frame it stands in (found when first needed, since the frame is still being built when
// its panes are made), its application, result view, tabs and document.
// User-interface thread only.
#pragma once

#include <memory>

#include "ui/frame/frame_panes.h"

class QWidget;

// CFramePaneFactory::makeTree of the reader: parent is the frame's splitter.
std::unique_ptr<CLibraryTreePane> MakeFrameLibraryTree(QWidget* parent);
