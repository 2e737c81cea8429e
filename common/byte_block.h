// CByteBlock: the heap record {data, length} of whole-file and item reads.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/types.h"

struct CByteBlock {
  std::unique_ptr<BYTE[]> data;  // null when length is 0
  int length = 0;
};
