/*
 * Runs the buffered stream over a memory stream and checks three things: that random operations
 * agree with a plain vector, that appends cost few stream writes, and that a failed write-out
 * loses nothing. The memory stream's write counter and failure switch make the last two visible.
 */
#include "storage/tables/buffered_data_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "storage/containers/memory_stream_for_tests.h"

namespace {

constexpr size_t kPage = CBufferedDataStream::PAGE_BYTES;

// The step of 7 is odd, so 256 bytes in a row all differ and a copy shifted by a few bytes shows
// up. Seed 1 gives 1, 8, 15.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// Appends (by Write and by Append, into a buffer that held bytes before), overwrites (below the
// written end, inside the buffer, across the written end and past the buffered end), reads and
// write-outs in random order, over a cache of three pages, checked against a plain vector; the
// cache never holds more than its limit.
TEST(CBufferedDataStream, AgreesWithAVectorUnderRandomWritesAndReads) {
  // A fixed seed repeats the same operations on each run, so the step printed by a failure can be
  // reached again.
  std::mt19937 random(11);
  CMemoryStream stream;
  const std::vector<uint8_t> tag = Pattern(32, 1);
  // The stream holds 32 bytes before it is wrapped, so the buffer starts at a stored size other
  // than 0.
  ASSERT_EQ(stream.WriteAt(0, tag.data(), static_cast<int>(tag.size())), 32);
  std::vector<uint8_t> model = tag;
  CBufferedDataStream buffered(&stream, 3 * kPage);
  for (int step = 0; step < 4000; ++step) {
    // 0 overwrites, 1 writes past the end, 2 and 3 append by Write, 4 and 5 by Append, 6 to 8
    // read, and 9 writes out.
    const uint32_t what = random() % 10;
    const size_t n = 1 + (random() % 10 == 0 ? random() % (2 * kPage) : random() % 200);
    const std::vector<uint8_t> bytes = Pattern(n, static_cast<uint8_t>(step));
    int64_t offset = static_cast<int64_t>(model.size());  // an append
    if (what == 0 && !model.empty()) offset = static_cast<int64_t>(random() % model.size());
    if (what == 1) offset += static_cast<int64_t>(random() % 100);  // a gap of zeros
    if (what >= 4 && what <= 5) {
      ASSERT_TRUE(buffered.Append(n, [&bytes](uint8_t* at) { std::copy(bytes.begin(), bytes.end(), at); })) << step;
      model.insert(model.end(), bytes.begin(), bytes.end());
    } else if (what <= 5) {
      ASSERT_TRUE(buffered.Write(offset, bytes.data(), bytes.size())) << step;
      // resize fills new entries with zeros, which is what the stream must return for the gap.
      if (static_cast<size_t>(offset) + n > model.size()) model.resize(static_cast<size_t>(offset) + n);
      std::copy(bytes.begin(), bytes.end(), model.begin() + offset);
    } else if (what <= 8) {
      // Half near the end, where the page at the written end grows.
      const size_t back = std::min<size_t>(model.size(), 1 + random() % (2 * kPage));
      // The model starts with 32 bytes and never shrinks, so the modulo never divides by zero.
      const size_t at = random() % 2 ? random() % model.size() : model.size() - back;
      const size_t length = std::min<size_t>(random() % (kPage + 100), model.size() - at);
      std::vector<uint8_t> read(length);
      ASSERT_TRUE(buffered.Read(static_cast<int64_t>(at), read.data(), length)) << step;
      ASSERT_TRUE(std::equal(read.begin(), read.end(), model.begin() + static_cast<int64_t>(at))) << step;
    } else {
      ASSERT_TRUE(buffered.WriteOut());
      // Right after a write-out the stream alone must hold the whole model, with nothing left in
      // the buffer.
      ASSERT_EQ(stream.Bytes(), model) << step;
    }
    ASSERT_EQ(buffered.GetSize(), static_cast<int64_t>(model.size()));
    ASSERT_LE(buffered.GetCachedBytes(), 3 * kPage);
  }
  uint8_t byte = 0;
  EXPECT_FALSE(buffered.Read(static_cast<int64_t>(model.size()), &byte, 1)) << "past the end";
  EXPECT_FALSE(buffered.Read(-1, &byte, 1));
}

TEST(CBufferedDataStream, AppendsReachTheStreamInLargePiecesAndOnlyOnce) {
  CMemoryStream stream;
  CBufferedDataStream buffered(&stream);
  const std::vector<uint8_t> value = Pattern(50, 3);
  // This gives 62914 values. The buffer passes 1048576 bytes at 20972 values (1048600 bytes), so
  // the loop writes twice and leaves 20970 values, 1048500 bytes, for the WriteOut below.
  const size_t count = 3 * CBufferedDataStream::APPEND_BUFFER_BYTES / value.size();
  for (size_t i = 0; i < count; ++i) ASSERT_TRUE(buffered.Write(buffered.GetSize(), value.data(), value.size()));
  EXPECT_LE(stream.writes, 3) << "a write per filled buffer";
  std::vector<uint8_t> first(value.size());
  ASSERT_TRUE(buffered.Read(0, first.data(), first.size()));
  EXPECT_EQ(first, value);
  ASSERT_TRUE(buffered.WriteOut());
  EXPECT_EQ(stream.Bytes().size(), count * value.size());
  const int writes = stream.writes;
  ASSERT_TRUE(buffered.WriteOut());
  EXPECT_EQ(stream.writes, writes) << "nothing left to write";
}

TEST(CBufferedDataStream, AFailedWriteOutKeepsTheBytesForTheNextOne) {
  CMemoryStream stream;
  CBufferedDataStream buffered(&stream);
  const std::vector<uint8_t> bytes = Pattern(100, 9);
  ASSERT_TRUE(buffered.Write(0, bytes.data(), bytes.size()));
  stream.failWrites = true;
  EXPECT_FALSE(buffered.WriteOut());
  EXPECT_TRUE(stream.Bytes().empty());
  std::vector<uint8_t> read(bytes.size());
  // The stream is still empty, so these bytes can only come from the buffer.
  ASSERT_TRUE(buffered.Read(0, read.data(), read.size()));
  EXPECT_EQ(read, bytes);
  stream.failWrites = false;
  ASSERT_TRUE(buffered.WriteOut());
  EXPECT_EQ(stream.Bytes(), bytes);
}

}  // namespace
