// The final text of a timed job: "Need Time %d" with the milliseconds since start.
#pragma once

#include <chrono>

#include "platform/cstring.h"

inline CString NeedTimeText(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  CString text;
  text.Format(u"Need Time %d", static_cast<int>(elapsed.count()));
  return text;
}
