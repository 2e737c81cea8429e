/*
 * Reads the lock key indicators from the X server over the connection Qt already holds and turns
 * them into pane texts. The constructor does the one-time setup, and Read then asks for the
 * current state with the atoms found there. A failure in either ends as an unknown state, which
 * gives three blank texts.
 */
#include "ui/frame/lock_keys.h"

#include <xcb/xcb.h>
// The header names a field "explicit", which is a keyword in C++.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// In the order of the CLockKeys fields, since Read fills caps, num and scroll by index.
constexpr const char* kIndicatorNames[] = {"Caps Lock", "Num Lock", "Scroll Lock"};

// xcb allocates its replies with malloc, so they must go back through free, not delete.
struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// The reply of a cookie; a failed request gives none, and its error is freed here rather than
// left for the application's event queue.
template <typename T, typename Cookie, typename Fetch>
Reply<T> Fetched(xcb_connection_t* connection, Cookie cookie, Fetch fetch) {
  xcb_generic_error_t* error = nullptr;
  Reply<T> reply(fetch(connection, cookie, &error));
  std::free(error);
  return reply;
}

xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

std::array<CString, 3> LockKeyPaneTexts(const std::optional<CLockKeys>& keys) {
  if (!keys) return {};
  return {keys->caps ? u"CAP" : u"", keys->num ? u"NUM" : u"", keys->scroll ? u"SCRL" : u""};
}

CLockKeyReader::CLockKeyReader() {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return;
  // The server expects this request before any other of the keyboard extension.
  const auto use = Fetched<xcb_xkb_use_extension_reply_t>(
      connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
      xcb_xkb_use_extension_reply);
  if (!use || !use->supported) return;
  for (size_t i = 0; i < m_atoms.size(); ++i) {
    const char* name = kIndicatorNames[i];
    // The 1 asks for an existing atom only, so a name the server does not know gives XCB_ATOM_NONE
    // instead of a new atom.
    const auto atom = Fetched<xcb_intern_atom_reply_t>(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name),
        xcb_intern_atom_reply);
    if (!atom || atom->atom == XCB_ATOM_NONE) return;
    m_atoms[i] = atom->atom;
  }
  // Set last: after any early return it is still null, and Read reports unknown rather than asking
  // with half-filled atoms.
  m_connection = connection;
}

std::optional<CLockKeys> CLockKeyReader::Read() const {
  if (!m_connection) return std::nullopt;
  bool on[3] = {};
  for (size_t i = 0; i < m_atoms.size(); ++i) {
    const auto reply = Fetched<xcb_xkb_get_named_indicator_reply_t>(
        m_connection,
        xcb_xkb_get_named_indicator(m_connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_LED_CLASS_DFLT_XI_CLASS,
                                    XCB_XKB_ID_DFLT_XI_ID, m_atoms[i]),
        xcb_xkb_get_named_indicator_reply);
    if (!reply) return std::nullopt;
    // An indicator the keyboard lacks counts as off, while a failed request above makes all three
    // unknown.
    on[i] = reply->found && reply->on;
  }
  return CLockKeys{on[0], on[1], on[2]};
}
