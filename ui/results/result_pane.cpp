#include "ui/results/result_pane.h"

CResultPane::CResultPane(CResultViewHost& host, QWidget* parent) : m_view(new CSearchResultView3(host, parent)) {
  m_view->OnInitialUpdate();
}

// The view may sit in the reader's tabs; deleting it takes it out of them.
CResultPane::~CResultPane() { delete m_view; }
