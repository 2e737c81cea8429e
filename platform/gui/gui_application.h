// The Qt application that fonts, pictures and printers need, for code that runs without the
// reader's window (tests, benchmarks, tools). User-interface thread only.
#pragma once

// Creates a QApplication when no application exists yet, with the face substitutions
// installed; it lives until the process ends. Without a display (no QT_QPA_PLATFORM, DISPLAY or
// WAYLAND_DISPLAY) it runs offscreen.
void EnsureGuiApplication();

// SM_CXSCREEN and SM_CYSCREEN: the primary screen's size in pixels (0 without a screen); 0 for
// other indexes.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
int GetSystemMetrics(int index);
