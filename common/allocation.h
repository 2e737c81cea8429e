// How the system's objects get memory, and the size-rounding rule of its growable buffers.
#pragma once

#include <cstdint>
#include <new>

// What an exhausted heap throws. Plain allocations throw std::bad_alloc already, so the
// system's name is that type; nothing in the system catches it, so exhaustion ends the program.
using CNewException = std::bad_alloc;

// The buffer size to allocate for size bytes: below 0x20000 the smallest power-of-two number of
// 4096-byte pages that holds size (at least 4096, so 0 gives 4096); from 0x20000 on the next
// multiple of 0x20000 at or above size. Returns 0 when size is negative (a caller fault, also
// asserted) or so large that the rounded size would not fit. Any thread may call it.
int64_t RoundAllocationSize(int64_t size);
