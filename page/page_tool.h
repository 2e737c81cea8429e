// The mouse tool as the elements' selection sees it: the element type a drag selects, whether
// the drag extends the selection (Control held at the press), and the arrangement the view shows.
// User-interface thread only.
#pragma once

#include <cstdint>

#include "page/page_element.h"

class CPageTool {
 public:
  CPageTool(CPageRoot* root, int32_t mode, bool useA) : m_root(root), m_mode(mode), m_useA(useA) {}
  CPageTool(const CPageTool&) = delete;
  CPageTool& operator=(const CPageTool&) = delete;
  virtual ~CPageTool() = default;

  CPageRoot* GetRoot() const { return m_root; }
  int32_t GetMode() const { return m_mode; }
  int32_t GetTargetType() const { return m_targetType; }
  // 1 while the selection is extended.
  int32_t GetSelectionMode() const { return m_selectionMode; }
  void SetSelectionMode(int32_t mode) { m_selectionMode = mode; }
  bool GetUseA() const { return m_useA; }

 private:
  CPageRoot* m_root;
  int32_t m_targetType = kElementGlyph;
  int32_t m_mode;
  int32_t m_selectionMode = 0;
  bool m_useA;
};
