// Shared by the picture tests: the committed picture replies, Qt-made pictures and a connection
// that answers picture requests from a table.
#pragma once

#include <QBuffer>
#include <QImage>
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
