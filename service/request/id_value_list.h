// (global id, value) pairs: a chapter with its match count, or a hit with its position.
#pragma once

#include <utility>
#include <vector>

using CIdValueList = std::vector<std::pair<int, int>>;
