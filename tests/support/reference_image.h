// Screenshots and drawn pages compared with committed reference PNGs within a small tolerance
// (font rasterisation may differ by a pixel's shade). ORVI_UPDATE_GOLDEN=1 writes the
// references afresh instead. Header only: for the tests that link Qt.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace orvi::test {

// A pixel differs when a channel is off by more than this; a picture may differ in this share
// of its pixels.
inline constexpr int kChannelTolerance = 64;
inline constexpr double kPixelShareTolerance = 0.005;

// The share of pixels that differ by more than the channel tolerance; 1 for another size.
inline double DifferingShare(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 1.0;
  int64_t differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const bool near = std::abs(qRed(pa[x]) - qRed(pb[x])) <= kChannelTolerance &&
                        std::abs(qGreen(pa[x]) - qGreen(pb[x])) <= kChannelTolerance &&
                        std::abs(qBlue(pa[x]) - qBlue(pb[x])) <= kChannelTolerance;
      differing += near ? 0 : 1;
    }
  }
  return static_cast<double>(differing) / (static_cast<double>(a.width()) * a.height());
}

// The upper part of a view's picture, height rows at most: the window's layout may leave a view a
// pixel taller or shorter from run to run, which moves only what is drawn at its bottom.
inline constexpr int kComparedViewHeight = 560;
inline QImage UpperPart(const QImage& picture, int height = kComparedViewHeight) {
  return picture.copy(0, 0, picture.width(), std::min(picture.height(), height));
}

// Expects picture to match the PNG at path; a differing picture is kept in the temporary
// folder beside its reference's name, for a look at what changed.
inline void ExpectMatchesReference(const QImage& picture, const std::string& path) {
  const QImage drawn = picture.convertToFormat(QImage::Format_RGB32);
  if (std::getenv("ORVI_UPDATE_GOLDEN") != nullptr) {
    ASSERT_TRUE(drawn.save(QString::fromStdString(path), "PNG")) << path;
    return;
  }
  const QImage reference(QString::fromStdString(path));
  ASSERT_FALSE(reference.isNull()) << path;
  const double share = DifferingShare(drawn, reference.convertToFormat(QImage::Format_RGB32));
  if (share > kPixelShareTolerance) {
    const std::filesystem::path kept = std::filesystem::temp_directory_path() /
                                       (std::filesystem::path(path).stem().string() + "_drawn.png");
    drawn.save(QString::fromStdString(kept.string()));
  }
  EXPECT_LE(share, kPixelShareTolerance) << path;
}

}  // namespace orvi::test
