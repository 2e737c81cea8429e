// The accelerator keys of a window: each key of the table dispatches its command through the
// router while the window is active, as long as the command is enabled. A focused widget that
// takes a key for itself (an edit field's Ctrl+C) keeps it. User-interface thread only.
#pragma once

#include <QPointer>
#include <QShortcut>
#include <vector>

#include "ui/platform/accelerator_table.h"
#include "ui/platform/command_router.h"

class CAcceleratorKeys {
 public:
  CAcceleratorKeys() = default;
  ~CAcceleratorKeys() { Clear(); }
  CAcceleratorKeys(const CAcceleratorKeys&) = delete;
  CAcceleratorKeys& operator=(const CAcceleratorKeys&) = delete;

  // Replaces the keys installed before by those of table on window. The router outlives them.
  void Install(QWidget* window, const std::vector<CAccelerator>& table, CCommandRouter& router);
  // Removes the keys.
  void Clear();

 private:
  std::vector<QPointer<QShortcut>> m_shortcuts;
};
