/*
 * Checks the loader on small BMPs built in memory: row order, refusal of damaged headers, the
 * colour count and loading from disk. MakeBmp writes a header and one chosen byte per row, and
 * With16 and With32 then spoil a single header field, so that a case departs from a valid file in
 * one known way. The tests look at results through the public getters only.
 */
#include "page/mono_bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

constexpr int kPixelOffset = 62;  // headers and a two-entry colour table

// A 1-bit BMP whose file rows (bottom row first, or top row first for a negative height)
// each hold the one byte of rows[i] followed by zeros up to the stride (4 bytes when the
// width gives none).
std::vector<BYTE> MakeBmp(int32_t width, int32_t height, const std::vector<BYTE>& rows, uint16_t bits = 1) {
  const size_t stride = width > 0 ? (static_cast<size_t>(width) + 31) / 32 * 4 : 4;
  // Sized from the rows given and not from height, so a header can claim far more rows than the
  // buffer holds.
  std::vector<BYTE> bmp(kPixelOffset + rows.size() * stride);
  orvi::StoreLE16(bmp.data(), 0x4D42);
  orvi::StoreLE32(bmp.data() + 2, static_cast<uint32_t>(bmp.size()));
  orvi::StoreLE32(bmp.data() + 10, kPixelOffset);
  orvi::StoreLE32(bmp.data() + 14, 40);
  orvi::StoreLE32(bmp.data() + 18, static_cast<uint32_t>(width));
  orvi::StoreLE32(bmp.data() + 22, static_cast<uint32_t>(height));
  orvi::StoreLE16(bmp.data() + 26, 1);
  orvi::StoreLE16(bmp.data() + 28, bits);
  orvi::StoreLE32(bmp.data() + 58, 0x00FFFFFF);  // palette index 1 white, index 0 black
  // Only the first byte of a row is set; with a stride of 4, row 1 starts at 62 + 4 = 66.
  for (size_t i = 0; i < rows.size(); ++i) bmp[kPixelOffset + i * stride] = rows[i];
  return bmp;
}

// A copy of bmp with the field at offset set.
std::vector<BYTE> With16(std::vector<BYTE> bmp, size_t offset, uint16_t value) {
  orvi::StoreLE16(bmp.data() + offset, value);
  return bmp;
}
std::vector<BYTE> With32(std::vector<BYTE> bmp, size_t offset, uint32_t value) {
  orvi::StoreLE32(bmp.data() + offset, value);
  return bmp;
}

// Needs a loaded bitmap, as GetRow gives null without data and the result is dereferenced.
std::vector<BYTE> FirstBytesOfRows(const CMonoBitmap& bitmap) {
  std::vector<BYTE> bytes;
  for (int r = 0; r < bitmap.GetHeight(); ++r) bytes.push_back(*bitmap.GetRow(r));
  return bytes;
}

TEST(MonoBitmap, RowsComeOutTopRowFirst) {
  CMonoBitmap bitmap;
  // Width 40 takes 5 bytes a row, padded to 8, so the reordering must move whole strides and not
  // just the pixel bytes.
  const std::vector<BYTE> bottomUp = MakeBmp(40, 3, {0x01, 0x02, 0x03});
  ASSERT_EQ(bitmap.LoadFromMemory(bottomUp.data(), static_cast<int>(bottomUp.size())), 1);
  EXPECT_EQ(bitmap.GetWidth(), 40);
  EXPECT_EQ(bitmap.GetHeight(), 3);
  EXPECT_EQ(bitmap.GetSize(), static_cast<int>(bottomUp.size()));
  EXPECT_EQ(FirstBytesOfRows(bitmap), (std::vector<BYTE>{0x03, 0x02, 0x01}));
  // The headers and colour table are copied unchanged; only the rows move.
  EXPECT_EQ(std::vector<BYTE>(bitmap.GetData(), bitmap.GetData() + kPixelOffset),
            std::vector<BYTE>(bottomUp.begin(), bottomUp.begin() + kPixelOffset));
  EXPECT_EQ(bitmap.GetRow(3), nullptr);
  EXPECT_EQ(bitmap.GetRow(-1), nullptr);

  // Loaded into the same object, so this also covers replacing one image with another. The stored
  // height is -3 but the getter reports 3.
  const std::vector<BYTE> topDown = MakeBmp(40, -3, {0x01, 0x02, 0x03});
  ASSERT_EQ(bitmap.LoadFromMemory(topDown.data(), static_cast<int>(topDown.size())), 1);
  EXPECT_EQ(bitmap.GetHeight(), 3);
  EXPECT_EQ(FirstBytesOfRows(bitmap), (std::vector<BYTE>{0x01, 0x02, 0x03}));
}

// Every refusal drops what an earlier load held, and reads no byte past the buffer (the
// copy below has exactly the length given).
TEST(MonoBitmap, DamagedHeadersAreRefused) {
  // 70 bytes: 62 before the pixels, then two rows of 4. Dropping one byte leaves 7 for rows that
  // need 8.
  const std::vector<BYTE> good = MakeBmp(16, 2, {0xFF, 0xFF});
  // The cases hit different checks. Zero and negative widths still get 4-byte rows from MakeBmp,
  // so they fail on the width itself and not on a lack of data. Height 2^31-1 asks for about 8.6
  // billion bytes where 8 exist, a product that would overflow 32 bits. Width 2^31-1 asks for one
  // row of 2^28 bytes where none follow the header.
  const struct {
    const char* name;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"8-bit", MakeBmp(16, 2, {0xFF, 0xFF}, 8)},
      {"not BM", With16(good, 0, 0x4142)},
      {"one byte short", std::vector<BYTE>(good.begin(), good.end() - 1)},
      {"53 bytes", std::vector<BYTE>(good.begin(), good.begin() + 53)},
      {"2 bytes", {'B', 'M'}},
      {"empty", {}},
      {"zero width", MakeBmp(0, 2, {0, 0})},
      {"negative width", MakeBmp(-16, 2, {0, 0})},
      {"zero height", MakeBmp(16, 0, {0, 0})},
      {"height 2^31-1", MakeBmp(16, INT32_MAX, {0, 0})},
      {"height -2^31", MakeBmp(16, INT32_MIN, {0, 0})},
      {"width 2^31-1", MakeBmp(INT32_MAX, 1, {})},
      {"offset past the end", With32(good, 10, 0x7FFFFFF0)},
      {"offset inside the headers", With32(good, 10, 20)},
      {"offset 2^32-1", With32(good, 10, 0xFFFFFFFF)},
  };
  for (const auto& c : cases) {
    CMonoBitmap bitmap;
    // A good image goes in first; otherwise the null data expected after the refusal would prove
    // nothing.
    ASSERT_EQ(bitmap.LoadFromMemory(good.data(), static_cast<int>(good.size())), 1);
    auto exact = std::make_unique<BYTE[]>(c.bytes.size());
    std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
    EXPECT_EQ(bitmap.LoadFromMemory(exact.get(), static_cast<int>(c.bytes.size())), 0) << c.name;
    EXPECT_EQ(bitmap.GetData(), nullptr) << c.name;
    EXPECT_FALSE(bitmap.IsMostlyFirstColour()) << c.name;
  }
  CMonoBitmap bitmap;
  // A negative length has to be refused before it is used as a size.
  EXPECT_EQ(bitmap.LoadFromMemory(good.data(), -5), 0);
  EXPECT_EQ(bitmap.LoadFromMemory(nullptr, 100), 0);
}

// Set bits are palette index 1. Only whole bytes of a row count.
TEST(MonoBitmap, MostlyFirstColourCountsWholeBytes) {
  // Two rows of width 8 give 16 examined pixels, so the limit is 8 ones: 0xFF with 0x00 reaches it
  // and gives false, while 0xFE has 7 and gives true. At width 12 the 0xFF lies partly in the 4
  // remaining pixels and partly in padding, and neither is counted. At width 7 no whole byte
  // exists, and 0 < 0 is false.
  const struct {
    const char* name;
    int width;
    std::vector<BYTE> rows;
    BYTE secondByte;  // of every row
    bool mostlyFirst;
  } cases[] = {
      {"all index 1 (white)", 8, {0xFF, 0xFF}, 0, false},
      {"all index 0 (black)", 8, {0x00, 0x00}, 0, true},
      {"exactly half", 8, {0xFF, 0x00}, 0, false},
      {"one bit under half", 8, {0xFE, 0x00}, 0, true},
      {"partial byte not counted", 12, {0x00, 0x00}, 0xFF, true},
      {"padding not counted", 8, {0x00, 0x00}, 0xFF, true},
      {"narrower than a byte", 7, {0x00}, 0, false},
  };
  for (const auto& c : cases) {
    CMonoBitmap bitmap;
    std::vector<BYTE> bmp = MakeBmp(c.width, static_cast<int>(c.rows.size()), c.rows);
    // The fixed step of 4 is the stride for the widths in the table, none of which exceeds 32.
    for (size_t r = 0; r < c.rows.size(); ++r) bmp[kPixelOffset + 4 * r + 1] = c.secondByte;
    ASSERT_EQ(bitmap.LoadFromMemory(bmp.data(), static_cast<int>(bmp.size())), 1) << c.name;
    EXPECT_EQ(bitmap.IsMostlyFirstColour(), c.mostlyFirst) << c.name;
  }
  EXPECT_FALSE(CMonoBitmap().IsMostlyFirstColour());
}

TEST(MonoBitmap, LoadFileReadsTheWholeFile) {
  orvi::test::TempFolder temp;
  const std::vector<BYTE> bmp = MakeBmp(8, 1, {0x00});
  ASSERT_TRUE(orvi::test::WriteFileBytes(temp.Join("a.bmp"), std::string(bmp.begin(), bmp.end())));
  // One byte below the 54-byte minimum, so LoadFile gives up before it stores the path.
  ASSERT_TRUE(orvi::test::WriteFileBytes(temp.Join("short.bmp"), std::string(bmp.begin(), bmp.begin() + 53)));
  CMonoBitmap bitmap;
  const CString path = CString::FromUtf8(temp.Join("a.bmp"));
  ASSERT_EQ(bitmap.LoadFile(path), 1);
  EXPECT_EQ(bitmap.GetPath(), path);
  EXPECT_TRUE(bitmap.IsMostlyFirstColour());
  EXPECT_EQ(bitmap.LoadFile(CString::FromUtf8(temp.Join("short.bmp"))), 0);
  EXPECT_EQ(bitmap.GetData(), nullptr);
  // Still the first file's path, although its pixels are gone: the path alone does not show that
  // an image is loaded.
  EXPECT_EQ(bitmap.GetPath(), path);
  EXPECT_EQ(bitmap.LoadFile(CString::FromUtf8(temp.Join("missing.bmp"))), 0);
}

}  // namespace
