// Page observers: the page root passes every change of its tree (a highlight, a marker added or
// removed, the end of a mouse action) to its observers, which repaint the changed part of their
// view and tell the view once per action that the selection changed. Observers never change the
// tree. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CPageElement;
class CPageRoot;
class CPageView;

// Observer events.
constexpr int32_t kEventMarkerAdded = 2;
constexpr int32_t kEventMarkerRemoved = 3;
constexpr int32_t kEventHighlightChanged = 6;
constexpr int32_t kEventValue = 13;
constexpr int32_t kEventActionDone = 14;

struct CPageEvent {
  CPageElement* element = nullptr;  // the element concerned, or null
  int32_t reserved = 0;
  int32_t value = 0;
};

class CPageObserver {
 public:
  CPageObserver(CPageView* view, CPageRoot* page, bool useA) : m_view(view), m_page(page), m_useA(useA) {}
  CPageObserver(const CPageObserver&) = delete;
  CPageObserver& operator=(const CPageObserver&) = delete;
  virtual ~CPageObserver() = default;

  // Dispatches the event; 0 at once when the observer has no view, else 1.
  virtual int32_t OnNotify(int32_t event, const CPageEvent& record);

  bool IsDirty() const { return m_dirty; }
  bool IsChanged() const { return m_changed; }
  int32_t GetLastValue() const { return m_lastValue; }

 protected:
  virtual int32_t OnEvent15(const CPageEvent& record);
  // Event 14: ends a mouse action; tells the view when something changed since the last one.
  virtual int32_t OnActionDone(const CPageEvent& record);
  virtual int32_t InvalidateElement(const CPageEvent& record) = 0;
  virtual int32_t OnOtherEvent(int32_t event, const CPageEvent& record);
  virtual int32_t OnEvent12(const CPageEvent& record);
  virtual int32_t OnEvent8(const CPageEvent& record);
  virtual int32_t OnEvent7(const CPageEvent& record);
  virtual int32_t OnHighlight(const CPageEvent& record);
  virtual int32_t OnElementRemoved(const CPageEvent& record);
  virtual int32_t OnElementAdded(const CPageEvent& record);

  CPageView* GetView() const { return m_view; }
  CPageRoot* GetPage() const { return m_page; }
  bool GetUseA() const { return m_useA; }

 private:
  // Sets the flag, repaints the element's area when asked, and passes the event on.
  int32_t Mark(bool* flag, bool repaint, int32_t event, const CPageEvent& record);

  CPageView* m_view;
  CPageRoot* m_page;
  bool m_dirty = false;
  bool m_changed = true;
  int32_t m_lastValue = -1;
  bool m_useA;
};

// Repaints the parent of the element concerned (for a glyph, its segment) while the view is
// visible.
class CViewObserver : public CPageObserver {
 public:
  using CPageObserver::CPageObserver;

 protected:
  int32_t InvalidateElement(const CPageEvent& record) override;
};

// The observers of one page, owned, in the order they were added.
class CObserverList {
 public:
  CObserverList() = default;
  CObserverList(const CObserverList&) = delete;
  CObserverList& operator=(const CObserverList&) = delete;

  // Takes the observer; an observer already in the list stays there once.
  int32_t Add(std::unique_ptr<CPageObserver> observer);
  // Passes the event to every observer in list order.
  int32_t Notify(int32_t event, const CPageEvent& record);
  // Destroys every observer.
  int32_t Clear();
  int32_t GetCount() const { return static_cast<int32_t>(m_observers.size()); }

 private:
  std::vector<std::unique_ptr<CPageObserver>> m_observers;
};
