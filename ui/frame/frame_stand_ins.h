// The panes that later parts replace, as plain stand-ins: the library tree's pane with its
// caption and an empty area, and an empty result page. They keep no data; tests derive
// recording fakes from them. User-interface thread only.
#pragma once

#include <QWidget>

#include "ui/frame/frame_panes.h"

class QLabel;

class CLeftPaneStandIn : public QWidget, public CLibraryTreePane {
 public:
  static constexpr int kCaptionHeight = 19;

  CLeftPaneStandIn(const CString& caption, QWidget* parent);
  QWidget* Widget() override { return this; }
  void RebuildTree(int) override {}
  CString GetItemLocation(const CString&) override { return CString(); }

  QLabel* Caption() const { return m_caption; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* m_caption;
  QWidget* m_area;
};

class CResultViewStandIn : public QWidget, public CResultViewPane {
 public:
  explicit CResultViewStandIn(QWidget* parent) : QWidget(parent) {}
  QWidget* Widget() override { return this; }
  void ShowSearchResult(int, const CString&, const CString&) override {}
  void ShowMessages() override {}
  CString GetSelectedText() const override { return CString(); }
};
