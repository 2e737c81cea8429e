/*
 * Turns numbered page events into two flags, repaints and a posted message. OnNotify picks a
 * handler by number; the handlers for highlights, markers and events 7, 8 and 12 go through Mark,
 * which sets a flag, may call InvalidateElement and ends in OnOtherEvent. The changed flag stays
 * set until OnActionDone posts the message and clears it. CObserverList owns the observers and
 * feeds them the events.
 */
#include "page/page_observer.h"

#include <algorithm>

#include "page/page_element.h"
#include "page/page_view.h"

int32_t CPageObserver::OnNotify(int32_t event, const CPageEvent& record) {
  if (m_view == nullptr) {
    return 0;
  }
  switch (event) {
    case 0:
    case 1:
      m_dirty = true;
      m_view->InvalidateAll(false);
      return 1;
    case kEventMarkerAdded: OnElementAdded(record); return 1;
    case kEventMarkerRemoved: OnElementRemoved(record); return 1;
    case kEventHighlightChanged: OnHighlight(record); return 1;
    case 7: OnEvent7(record); return 1;
    case 8: OnEvent8(record); return 1;
    case 12: OnEvent12(record); return 1;
    case kEventValue: m_lastValue = record.value; return 1;
    case kEventActionDone: OnActionDone(record); return 1;
    case 15: OnEvent15(record); return 1;
    default: return OnOtherEvent(event, record);
  }
}

int32_t CPageObserver::OnEvent15(const CPageEvent&) { return 1; }

// The dirty flag is cleared at each action end, but the message needs m_changed, so a second event
// 14 with no change between posts nothing.
int32_t CPageObserver::OnActionDone(const CPageEvent& record) {
  m_dirty = false;
  if (m_view != nullptr && m_changed) {
    m_changed = false;
    m_view->PostMessage(kMsgSelectionChanged, static_cast<WPARAM>(record.value), 0);
  }
  return 1;
}

int32_t CPageObserver::OnOtherEvent(int32_t, const CPageEvent&) { return 1; }

// The flag points to m_dirty or m_changed. OnOtherEvent comes last, so a subclass overriding it
// sees these events too, after the flag is set.
int32_t CPageObserver::Mark(bool* flag, bool repaint, int32_t event, const CPageEvent& record) {
  *flag = true;
  if (repaint) {
    InvalidateElement(record);
  }
  return OnOtherEvent(event, record);
}

int32_t CPageObserver::OnEvent12(const CPageEvent& record) { return Mark(&m_dirty, true, 12, record); }

int32_t CPageObserver::OnEvent8(const CPageEvent& record) { return Mark(&m_dirty, true, 8, record); }

int32_t CPageObserver::OnEvent7(const CPageEvent& record) { return Mark(&m_changed, true, 7, record); }

int32_t CPageObserver::OnHighlight(const CPageEvent& record) {
  return Mark(&m_changed, true, kEventHighlightChanged, record);
}

int32_t CPageObserver::OnElementRemoved(const CPageEvent& record) {
  // The element is already out of the tree: nothing to repaint from it.
  return Mark(&m_dirty, false, kEventMarkerRemoved, record);
}

int32_t CPageObserver::OnElementAdded(const CPageEvent& record) {
  return Mark(&m_dirty, true, kEventMarkerAdded, record);
}

int32_t CViewObserver::InvalidateElement(const CPageEvent& record) {
  CPageView* view = GetView();
  if (record.element != nullptr && record.element->GetParent() != nullptr && view != nullptr &&
      view->IsWindowVisible()) {
    record.element->GetParent()->Invalidate(*view, GetUseA());
  }
  return 1;
}

int32_t CObserverList::Add(std::unique_ptr<CPageObserver> observer) {
  const bool present = std::any_of(m_observers.begin(), m_observers.end(),
                                   [&](const std::unique_ptr<CPageObserver>& o) { return o == observer; });
  if (present) {
    // Letting the pointer go out of scope still owned would destroy the observer that the list
    // holds.
    static_cast<void>(observer.release());  // the list owns it already
  } else if (observer != nullptr) {
    m_observers.push_back(std::move(observer));
  }
  return 1;
}

int32_t CObserverList::Notify(int32_t event, const CPageEvent& record) {
  // A handler must not add to or clear this list, since either can invalidate the loop's
  // iterators.
  for (std::unique_ptr<CPageObserver>& observer : m_observers) {
    observer->OnNotify(event, record);
  }
  return 1;
}

int32_t CObserverList::Clear() {
  m_observers.clear();
  return 1;
}
