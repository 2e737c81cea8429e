/*
 * Turns Qt key, button and text input into window-message values, going by key ranges first and by
 * a table for the rest. The two point helpers use opposite word orders, so they are not inverses.
 * No call depends on an earlier one.
 */
#include "ui/views/tool_input.h"

#include "page/window_messages.h"

namespace {

constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_F1 = 0x70;

struct KeyPair {
  int qt;
  int vk;
};

// Return and Enter share one code, so the table cannot be read backwards.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},       {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},   {Qt::Key_Shift, VK_SHIFT},   {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},       {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},   {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},      {Qt::Key_Left, VK_LEFT},     {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},    {Qt::Key_Down, VK_DOWN},     {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
};

}  // namespace

int VirtualKeyOf(int qtKey) {
  // Qt numbers digits and capital letters as their ASCII codes, which are also the virtual key
  // codes: Key_A is 0x41 in both.
  if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) return qtKey;
  // Both ranges are consecutive: F5 gives 0x70 + 4 = 0x74.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + (qtKey - Qt::Key_F1);
  for (const KeyPair& pair : kKeys) {
    if (pair.qt == qtKey) return pair.vk;
  }
  return 0;
}

UINT MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  UINT flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

LPARAM PackClientPoint(int x, int y) {
  // The masks keep a negative x out of the y half: (-1, 2) packs to 0x0002FFFF.
  return static_cast<LPARAM>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

POINT UnpackToolPoint(WPARAM packed) {
  // The int16_t casts bring back the sign: 0xFFFF0005 gives (-1, 5).
  return {static_cast<int16_t>(static_cast<uint16_t>((packed >> 16) & 0xFFFF)),
          static_cast<int16_t>(static_cast<uint16_t>(packed & 0xFFFF))};
}

bool IsViewScrollKey(int qtKey) { return qtKey == Qt::Key_PageUp || qtKey == Qt::Key_PageDown; }

std::vector<CToolMessage> CharMessages(const std::u16string& text, LPARAM point) {
  std::vector<CToolMessage> messages;
  // A character outside the BMP gives two messages, high surrogate first.
  for (char16_t unit : text) messages.push_back({WM_CHAR, unit, point});
  return messages;
}
