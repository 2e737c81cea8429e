// The first position two ascending position arrays share at an offset: the step of the
// candidate search that walks two lists of like length side by side. With AVX2 (checked at run
// time) eight positions of each array are compared with each other at once; without it, one
// pair a step.
#pragma once

#include <cstdint>

// Walks *x and *y on to the first pair with **x + shift == **y: both then point at it (the
// first such x, and the first y that equals it). When there is none, *x ends at xEnd or *y at
// yEnd, the other somewhere in its array. Both arrays ascend (equal neighbours allowed). Any
// thread may call it.
void WalkToCommonPair(const int32_t** x, const int32_t* xEnd, const int32_t** y, const int32_t* yEnd, int64_t shift);

// The same, one pair a step with no vector instructions: what WalkToCommonPair does on a
// processor without AVX2, and the reference its vector walk is tested against.
void WalkToCommonPairScalar(const int32_t** x, const int32_t* xEnd, const int32_t** y, const int32_t* yEnd,
                            int64_t shift);
