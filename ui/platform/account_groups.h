// The user groups of a log-in that the reader tells apart.
#pragma once

// The test account's group: no markers, no printing, no copying from pages.
inline constexpr int kTestAccountGroup = 206;
