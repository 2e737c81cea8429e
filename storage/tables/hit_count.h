// CHitCount: the hits filed under one class node, as the classification index counts them and
// the count documents of a scheme write them. A plain value: any thread.
#pragma once

#include <cstdint>

// How many hits, and the sum of their values.
struct CHitCount {
  int32_t count = 0;
  int32_t sum = 0;

  bool operator==(const CHitCount&) const = default;
};
