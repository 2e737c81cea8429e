// The user group the reader treats apart, for the log-in dialog and the application alike:
// test accounts keep no markers on the server.
#pragma once

inline constexpr int kTestAccountGroup = 206;
