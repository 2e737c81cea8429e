/*
 * Scans the arguments for an exact "--offline" and falls back to network mode.
 */
#include "ui/app/start_mode.h"

#include <string_view>

StartMode ParseStartMode(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] && std::string_view(argv[i]) == "--offline") return StartMode::kOffline;
  }
  return StartMode::kNetwork;
}
