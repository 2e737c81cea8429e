// Shared by the picture tests: the committed picture replies, Qt-made pictures and a connection
// that answers picture requests from a table.
#pragma once

#include <QBuffer>
#include <QImage>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "service/client/stub_data_source.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace orvi::test {

// A file of page/testdata/pictures/ (written by tools/make_picture_fixtures.py).
inline std::vector<BYTE> PictureFixture(const std::string& name) {
  const std::string bytes = ReadFileBytes(SourceDir() + "/page/testdata/pictures/" + name);
  return std::vector<BYTE>(bytes.begin(), bytes.end());
}

// A 600-dpi A4 scan as the service sends it: a 4960 x 7016 little-endian TIFF of 1 bit a pixel
// in CCITT Group 4 coding, white but for the first 16 pixels of its first row.
inline std::vector<BYTE> A4Group4Tiff() {
  constexpr uint32_t kWidth = 4960;
  constexpr uint32_t kHeight = 7016;
  // Row 0: horizontal mode, white 0, black 16, then V0 to the end; row 1: pass, V0; the rest V0.
  std::string code = std::string("001") + "00110101" + "0000010111" + "1" + "0001" + "1";
  code += std::string(kHeight - 2, '1') + "000000000001" + "000000000001";
  code.append((8 - code.size() % 8) % 8, '0');
  std::vector<BYTE> strip;
  for (size_t i = 0; i < code.size(); i += 8) {
    strip.push_back(static_cast<BYTE>(std::stoi(code.substr(i, 8), nullptr, 2)));
  }
  std::vector<BYTE> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put = [&out](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
  };
  // Width, height, bits per sample, compression 4, photometric 0 (white is zero), strip
  // offset, samples per pixel, rows per strip, strip length; long (4) or short (3) values.
  const uint32_t entries[][3] = {{256, 4, kWidth}, {257, 4, kHeight}, {258, 3, 1},
                                 {259, 3, 4},      {262, 3, 0},       {273, 4, 8 + 2 + 12 * 9 + 4},
                                 {277, 3, 1},      {278, 4, kHeight}, {279, 4, static_cast<uint32_t>(strip.size())}};
  put(9, 2);
  for (const auto& entry : entries) {
    put(entry[0], 2);
    put(entry[1], 2);
    put(1, 4);
    put(entry[2], 4);
  }
  put(0, 4);
  out.insert(out.end(), strip.begin(), strip.end());
  return out;
}

inline std::vector<BYTE> EncodePicture(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return std::vector<BYTE>(bytes.begin(), bytes.end());
}

// A 1-bit BMP of 16 x 8 whose palette is (index 0, index 1) and whose pixels are index 0 except
// for the first indexOneRows rows.
inline std::vector<BYTE> MonoBmp(QRgb first, QRgb second, int indexOneRows) {
  QImage image(16, 8, QImage::Format_Mono);
  image.setColorTable({first, second});
  image.fill(0);
  for (int y = 0; y < indexOneRows; ++y) {
    for (int x = 0; x < 16; ++x) image.setPixel(x, y, 1);
  }
  return EncodePicture(image, "BMP");
}

// Answers each request text found in replies with its bytes (status 0); any other with
// status::kBadParameter. Every request is kept.
class CPictureSource : public CStubDataSource {
 public:
  std::map<CString, std::vector<BYTE>> replies;
  std::vector<CString> requests;

  int SendRequest(const CString& request, int&, CString&, int& length, std::unique_ptr<BYTE[]>& buffer) override {
    requests.push_back(request);
    const auto it = replies.find(request);
    if (it == replies.end()) return status::kBadParameter;
    length = static_cast<int>(it->second.size());
    buffer = std::make_unique<BYTE[]>(it->second.size());
    std::copy(it->second.begin(), it->second.end(), buffer.get());
    return 0;
  }
};

}  // namespace orvi::test
