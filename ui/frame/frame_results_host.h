// The result view as the frame's pane of tab 0: CResultPane of ui/results over a host that
// reaches the main frame it stands in (through the pane's window), its application, tree, tabs
// and ticked list. The host answers the page's links: ORVI and GET_TOC locate the document in
// the tree, NAVIGATE pages through the results, SELECT and DSELECT tick and untick a book.
// User-interface thread only.
#pragma once

#include <memory>

#include "ui/frame/frame_panes.h"

class QWidget;

// CFramePaneFactory::makeResults of the reader: parent is the frame's splitter, already inside
// the frame, since the view loads its shell at once.
std::unique_ptr<CResultViewPane> MakeFrameResultView(QWidget* parent);
