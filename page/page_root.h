// The root of a page tree: owns the whole tree and keeps what belongs to the page as a whole
// (the zoom, the observers, the cached selection). User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "page/page_element.h"
#include "page/page_observer.h"

class CPageRoot : public CElementContainer {
 public:
  // A drag from (x1, y1) to (x2, y2): clears the selection, then highlights the element under
  // both points, or everything between the two elements hit, in document order.
  int32_t SelectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const CPageTool& tool) override;
  int32_t Accept(CElementVisitor& visitor) override;
  int32_t GetType() const override { return kElementRoot; }
  double GetZoom() const override { return m_zoom; }
  // Values outside 0.05 to 30 are ignored.
  void SetZoom(double zoom) override;

  CObserverList& GetObservers() { return m_observers; }
  // Passes the event with the element and value to every observer.
  void Notify(int32_t event, CPageElement* element, int32_t value);
  void MarkSelectionDirty() { m_selectionStale = true; }
  // The highlighted elements (in walk order), collected again after any change.
  const std::vector<CPageElement*>& GetSelection();
  // The selected element when exactly one is selected, else null.
  CPageElement* GetSingleSelected();

 private:
  CObserverList m_observers;
  std::vector<CPageElement*> m_selection;
  double m_zoom = 1.0;
  bool m_selectionStale = true;
};
