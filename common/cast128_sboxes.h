// The constant substitution boxes of CAST-128; kSBox[0] is S1, kSBox[7] is S8.
#pragma once

#include <cstdint>

namespace orvi::cast128 {

extern const uint32_t kSBox[8][256];

}  // namespace orvi::cast128
