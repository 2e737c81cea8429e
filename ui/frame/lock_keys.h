// The state of the three lock keys for the status bar. Qt has no portable way to read it, so
// on X11 it comes from the X keyboard extension's named indicators ("Caps Lock", "Num Lock",
// "Scroll Lock"); on every other platform (offscreen, Wayland) the state is unknown and the
// panes stay blank. User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/cstring.h"

struct xcb_connection_t;

struct CLockKeys {
  bool caps = false;
  bool num = false;
  bool scroll = false;
};

// The texts of the three panes, in the order caps, num, scroll: "CAP", "NUM", "SCRL" while the
// key is on, else empty; all empty when the state is unknown.
std::array<CString, 3> LockKeyPaneTexts(const std::optional<CLockKeys>& keys);

class CLockKeyReader {
 public:
  // Looks for the X11 connection of the application and the extension once.
  CLockKeyReader();

  // The indicators now; none when not available.
  std::optional<CLockKeys> Read() const;

 private:
  xcb_connection_t* m_connection = nullptr;
  std::array<uint32_t, 3> m_atoms{};
};
