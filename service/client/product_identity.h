// What the reader tells the server it is at every log-in: the product name and the client
// version. The login dialog and the offline start-up send the same values.
#pragma once

inline constexpr int kClientVersion = 1006028;
inline constexpr char16_t kProductId[] = u"OrviWendmark-1.0";
