// Whole-file reads and writes, existence, size, renaming and deletion.
// Paths are the system's UTF-16 texts; '\' and '/' both separate folders.
#pragma once

#include <memory>

#include "common/byte_block.h"
#include "platform/cstring.h"

// The whole file in a new block; null when it cannot be opened or read, or when it is
// larger than an int can count.
std::unique_ptr<CByteBlock> ReadFileBlock(const CString& path);
