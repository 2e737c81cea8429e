/*
 * Checks ParseStartMode on argument lists that nearly match the switch or hold it in various
 * places.
 */
#include "ui/app/start_mode.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(StartMode, OnlyTheOfflineSwitchLeavesNetworkMode) {
  struct Case {
    std::vector<const char*> argv;
    StartMode mode;
  };
  const Case cases[] = {
      {{"reader"}, StartMode::kNetwork},
      {{"reader", "book.okb"}, StartMode::kNetwork},
      {{"reader", "--offline=no"}, StartMode::kNetwork},
      {{"--offline"}, StartMode::kNetwork},  // the program's own name is no switch
      {{"reader", "book.okb", "--offline"}, StartMode::kOffline},
  };
  // The vectors have no closing null pointer, so the size passed as argc is the only bound.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseStartMode(static_cast<int>(c.argv.size()), c.argv.data()), c.mode) << c.argv.back();
  }
}

}  // namespace
