// The positions of one ascending array whose shifted value another array holds: the step of the
// candidate search of an exact segment, for two of its characters. The other array is reached
// through its directory, so that each block of positions is compared with the few positions
// that can equal it, with no walk whose next step waits for the last: sixteen positions a step
// with AVX2 (checked at run time), compared by their low 16 bits in one register where the
// stretch of the other array lies within 2^16 of them, else each eight against their own stretch;
// one a step otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "storage/fulltext/position_directory.h"

// Appends to *out, ascending and once each, x - bias for each position x of [x, xEnd) below
// xLimit for which y holds x + shift (y's directory given), until *out has grown by max.
// Returns the first position of [x, xEnd) not looked at: xEnd, one at or past xLimit, or the
// one after the last appended when max was reached. Both arrays ascend (equal neighbours
// allowed). Any thread may call it.
const int32_t* CollectOffsetMatches(const int32_t* x, const int32_t* xEnd, int64_t xLimit, std::span<const int32_t> y,
                                    const CPositionDirectory& yDirectory, int64_t shift, int64_t bias, size_t max,
                                    std::vector<int32_t>* out);

// Keeps, of the count ascending starts at starts, in place and in order, those s for which
// s + offset lies below limit and y (its directory given) holds it; returns how many are kept.
// The directory entries the starts need are fetched first, then the stretches of y they lead
// to, then each is checked as CollectOffsetMatches checks one x: the misses of each pass
// overlap. Any thread may call it.
size_t KeepHeldPositions(int32_t* starts, size_t count, int64_t offset, int64_t limit, std::span<const int32_t> y,
                         const CPositionDirectory& yDirectory);

// Writes to to, in order, those of the count ascending starts at from whose s + offset the bits
// hold (bit p of word p / 64); returns how many there are. Every s + offset lies inside the bits;
// to lies at or before from, so that the starts may be kept in place. Eight a step with AVX2 (one
// gather of their words), one a step otherwise. Any thread may call it.
size_t KeepBitHeld(const int32_t* from, size_t count, int64_t offset, std::span<const uint64_t> bits, int32_t* to);

// CollectOffsetMatches with y given as bits (bit p of word p / 64 set when y holds p) where
// x + shift lies inside them: a position outside the bits is not held. Eight positions a step
// with AVX2 (one gather of their words), one a step otherwise; for a y so dense that a probe
// of its array for each x costs more than a test of its bit. Any thread may call it.
const int32_t* CollectBitMatches(const int32_t* x, const int32_t* xEnd, int64_t xLimit, std::span<const uint64_t> bits,
                                 int64_t shift, int64_t bias, size_t max, std::vector<int32_t>* out);

// CollectBitMatches one position a step: the reference its vector steps are tested against.
const int32_t* CollectBitMatchesScalar(const int32_t* x, const int32_t* xEnd, int64_t xLimit,
                                       std::span<const uint64_t> bits, int64_t shift, int64_t bias, size_t max,
                                       std::vector<int32_t>* out);

// CollectOffsetMatches one position a step with no vector instructions: what it does on a
// processor without AVX2, and the reference its vector blocks are tested against.
const int32_t* CollectOffsetMatchesScalar(const int32_t* x, const int32_t* xEnd, int64_t xLimit,
                                          std::span<const int32_t> y, const CPositionDirectory& yDirectory,
                                          int64_t shift, int64_t bias, size_t max, std::vector<int32_t>* out);
