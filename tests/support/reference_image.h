// Screenshots and drawn pages compared with committed reference PNGs. A pixel matches when a
// pixel of the other picture at most one place away has its colour within a shade: antialiasing
// and a stroke a pixel over still match, while a missing mark, a missing line or two characters
// exchanged leave whole strokes without a partner, of which only a few pixels may be. ORVI_UPDATE_GOLDEN=1 writes the
// references afresh instead. Header only: for the tests that link Qt.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace orvi::test {

// Two colours match when no channel is off by more than this.
inline constexpr int kChannelTolerance = 64;
// How far (in pixels, across and down) a matching pixel may lie.
inline constexpr int kMatchReach = 1;
// The share of a picture's pixels that may be without a match in the other picture.
inline constexpr double kPixelShareTolerance = 0.0001;

inline bool ColoursNear(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= kChannelTolerance && std::abs(qGreen(a) - qGreen(b)) <= kChannelTolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= kChannelTolerance;
}

// The pixels of a (RGB32) without a near pixel of b (RGB32, the same size) within the reach.
inline int64_t PixelsWithoutMatch(const QImage& a, const QImage& b) {
  int64_t unmatched = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      bool found = ColoursNear(pa[x], b.pixel(x, y));
      for (int v = std::max(0, y - kMatchReach); !found && v <= std::min(b.height() - 1, y + kMatchReach); ++v) {
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(v));
        for (int u = std::max(0, x - kMatchReach); !found && u <= std::min(b.width() - 1, x + kMatchReach); ++u) {
          found = ColoursNear(pa[x], pb[u]);
        }
      }
      unmatched += found ? 0 : 1;
    }
  }
  return unmatched;
}

// The share of pixels of either picture without a match in the other, the larger of the two
// ways (a stroke only one of them has); 1 for another size.
inline double DifferingShare(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 1.0;
  const QImage ca = a.convertToFormat(QImage::Format_RGB32);
  const QImage cb = b.convertToFormat(QImage::Format_RGB32);
  const int64_t unmatched = std::max(PixelsWithoutMatch(ca, cb), PixelsWithoutMatch(cb, ca));
  return static_cast<double>(unmatched) / (static_cast<double>(a.width()) * a.height());
}

// True when picture passes for reference.
inline bool MatchesReference(const QImage& picture, const QImage& reference) {
  return DifferingShare(picture, reference) <= kPixelShareTolerance;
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
  const double share = DifferingShare(drawn, reference);
  if (share > kPixelShareTolerance) {
    const std::filesystem::path kept = std::filesystem::temp_directory_path() /
                                       (std::filesystem::path(path).stem().string() + "_drawn.png");
    drawn.save(QString::fromStdString(kept.string()));
  }
  EXPECT_LE(share, kPixelShareTolerance) << path;
}

}  // namespace orvi::test
