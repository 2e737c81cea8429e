// The frame drawn on a picture window (the log-in dialog, the about box): where it is on a
// screenshot, whether anything lies between it and the window's edges, and whether what the
// window draws over its picture stays within it.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <optional>

namespace orvi::test {

struct CDrawnFrame {
  QRect outer;   // the frame line's outer edge
  QRect inside;  // the area within the line
};

// The frame: from each edge along the middle row or column, the first dark pixels and the
// line they make. Empty rectangles when an edge has none.
inline CDrawnFrame FindDrawnFrame(const QImage& shot) {
  const auto dark = [&shot](int x, int y) { return qGray(shot.pixel(x, y)) < 100; };
  // From `from` towards `to`: the first dark pixel and the first light one after it.
  const auto line = [](int from, int to, const auto& isDark) -> std::pair<int, int> {
    const int step = from < to ? 1 : -1;
    int at = from;
    while (at != to && !isDark(at)) at += step;
    int after = at;
    while (after != to && isDark(after)) after += step;
    return {at, after};
  };
  const int midX = shot.width() / 2;
  const int midY = shot.height() / 2;
  const auto inRow = [&](int x) { return dark(x, midY); };
  const auto inColumn = [&](int y) { return dark(midX, y); };
  const auto [left, insideLeft] = line(0, shot.width() - 1, inRow);
  const auto [right, insideRight] = line(shot.width() - 1, 0, inRow);
  const auto [top, insideTop] = line(0, shot.height() - 1, inColumn);
  const auto [bottom, insideBottom] = line(shot.height() - 1, 0, inColumn);
  return {QRect(QPoint(left, top), QPoint(right, bottom)),
          QRect(QPoint(insideLeft, insideTop), QPoint(insideRight, insideBottom))};
}

// The first pixel outside the frame's outer edge that differs from the paper of its row
// (the paper's colour changes only from row to row); nullopt when that margin is plain.
inline std::optional<QPoint> InkOutsideFrame(const QImage& shot, const QRect& outer) {
  for (int y = 0; y < shot.height(); ++y) {
    const QRgb paper = shot.pixel(0, y);
    for (int x = 0; x < shot.width(); ++x) {
      if (!outer.contains(x, y) && shot.pixel(x, y) != paper) return QPoint(x, y);
    }
  }
  return std::nullopt;
}

// The bounding box of the pixels where the shot differs from the picture under it: what the
// window draws over its picture, its controls included. Empty when nothing.
inline QRect DrawnOverPicture(const QImage& shot, const QImage& picture) {
  QRect drawn;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      if (!picture.valid(x, y) || shot.pixel(x, y) != picture.pixel(x, y)) drawn |= QRect(x, y, 1, 1);
    }
  }
  return drawn;
}

// The frame of the shot of a window over its picture: expected off the window's edges, with
// nothing beyond it, and everything the window draws within it.
inline CDrawnFrame ExpectNothingPastDrawnFrame(const QImage& shot, const QImage& picture) {
  const CDrawnFrame frame = FindDrawnFrame(shot);
  const QRect drawn = DrawnOverPicture(shot, picture);
  EXPECT_TRUE(frame.inside.contains(drawn)) << "drawn over the picture from " << drawn.x() << "," << drawn.y() << " to "
                                            << drawn.right() << "," << drawn.bottom();
  EXPECT_FALSE(frame.inside.isEmpty());
  EXPECT_GT(frame.outer.left(), 0);
  EXPECT_GT(frame.outer.top(), 0);
  EXPECT_LT(frame.outer.right(), shot.width() - 1);
  EXPECT_LT(frame.outer.bottom(), shot.height() - 1);
  if (const std::optional<QPoint> ink = InkOutsideFrame(shot, frame.outer)) {
    ADD_FAILURE() << "drawn outside the frame at " << ink->x() << "," << ink->y();
  }
  return frame;
}

}  // namespace orvi::test
