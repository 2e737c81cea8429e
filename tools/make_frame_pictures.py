#!/usr/bin/env python3
"""Draws the main window's pictures into res/ as PNG files, keyed by magenta (255, 0, 255).

- bitmap_162.png, bitmap_163.png, bitmap_165.png: the toolbar's strips of twelve 42 x 39 images
  (normal, hot, disabled), one per button in the toolbar's order;
- bitmap_166.png: the paper pattern behind the toolbar;
- cursor_142.png to cursor_148.png: the mouse-tool cursors, 32 x 32 with the hot spot in the middle;
- icon_128.png: the window's icon, a red seal with an open book;
- bitmap_201.png, bitmap_202.png, bitmap_203.png: the magnifier's frame picture (a dark rim), lens
  mask and frame mask, 120 x 120; a mask is white where it is set;
- bitmap_175.png: the library tree's strip of eighteen 16 x 16 item images, of which 0 (book),
  2 (closed page), 3 (folder), 4 (marked page), 5 (class), 7 (history) and 14 (chapter) are drawn.

The pictures are the team's own simple line drawings. --check compares with the committed files.
"""
import math
import pathlib
import sys

from make_reader_pictures import INK, PAPER, PAPER_DARK, SEAL, mix, png, write_or_check

OUT = pathlib.Path(__file__).resolve().parent.parent / "res"
KEY = (255, 0, 255)
WIDTH, HEIGHT = 42, 39
GREY = (150, 150, 150)


def near_segment(x, y, a, b, width):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / float(dx * dx + dy * dy or 1)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy) <= width / 2.0


def polyline(points, width=2.0):
    return lambda x, y: any(near_segment(x, y, a, b, width) for a, b in zip(points, points[1:]))


def ring(cx, cy, radius, width=2.0):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - radius) <= width / 2.0


def box(left, top, right, bottom):
    return polyline([(left, top), (right, top), (right, bottom), (left, bottom), (left, top)], 1.5)


def union(*shapes):
    return lambda x, y: any(shape(x, y) for shape in shapes)


def lens(cx, cy, radius=7):
    handle = polyline([(cx + radius * 0.7, cy + radius * 0.7), (cx + radius + 6, cy + radius + 6)], 3)
    return union(ring(cx, cy, radius), handle)


def arrow(direction, count=1):
    heads = []
    for i in range(count):
        tip = 21 + direction * (8 - 7 * i)
        heads.append(polyline([(tip - direction * 8, 11), (tip, 19), (tip - direction * 8, 27)], 3))
    if count == 1:
        heads.append(polyline([(21 - direction * 9, 19), (21 + direction * 8, 19)], 3))
    return union(*heads)


def text_lines(left, right):
    return union(*(polyline([(left, y), (right, y)], 1.5) for y in (12, 17, 22, 27)))


def gear():
    def tooth(a):
        c, s = math.cos(a), math.sin(a)
        return polyline([(21 + 9 * c, 19 + 9 * s), (21 + 13 * c, 19 + 13 * s)], 3.5)
    teeth = [tooth(i * math.pi / 4) for i in range(8)]
    return union(ring(21, 19, 7, 3), *teeth)


# The toolbar's buttons in order: browse, bibliographic search, full-text search, previous and
# next page, previous and next match page, magnifier, zoom in, zoom out, options, print.
ICONS = [
    union(box(11, 9, 31, 30), polyline([(21, 9), (21, 30)], 1.5)),
    union(box(9, 8, 25, 30), lens(26, 21, 6)),
    union(text_lines(9, 24), lens(26, 21, 6)),
    arrow(-1),
    arrow(1),
    arrow(-1, 2),
    arrow(1, 2),
    lens(18, 16, 9),
    union(lens(18, 16, 8), polyline([(13, 16), (23, 16)], 2), polyline([(18, 11), (18, 21)], 2)),
    union(lens(18, 16, 8), polyline([(13, 16), (23, 16)], 2)),
    gear(),
    union(box(10, 16, 32, 28), box(14, 8, 28, 16), box(14, 24, 28, 32)),
]


def strip(colour):
    def pixel(x, y):
        return colour if ICONS[x // WIDTH](x % WIDTH, y) else KEY
    return png(WIDTH * len(ICONS), HEIGHT, pixel)


def pattern(x, y):
    return mix(PAPER, PAPER_DARK, 0.35 + 0.25 * math.sin((x * 3 + y * 5) / 7.0) * math.cos(y / 5.0))


CURSORS = {
    142: union(polyline([(16, 4), (16, 28)]), polyline([(4, 16), (28, 16)])),
    143: union(polyline([(16, 5), (16, 27)]), polyline([(11, 5), (21, 5)]), polyline([(11, 27), (21, 27)])),
    144: union(ring(16, 16, 8), polyline([(16, 12), (16, 20)]), polyline([(12, 16), (20, 16)])),
    145: union(ring(16, 16, 10), polyline([(16, 2), (16, 30)], 1.5)),
    146: union(box(8, 8, 24, 24), polyline([(16, 12), (16, 20)]), polyline([(12, 16), (20, 16)])),
    147: union(polyline([(8, 24), (24, 8)], 3), polyline([(6, 26), (10, 26)])),
    148: union(ring(16, 16, 6), polyline([(16, 2), (16, 10)]), polyline([(16, 22), (16, 30)])),
}


def cursor(shape):
    return png(32, 32, lambda x, y: INK if shape(x, y) else KEY)


def icon(x, y):
    if not (2 <= x < 30 and 2 <= y < 30):
        return KEY
    book = union(polyline([(7, 11), (16, 14), (25, 11)], 2), polyline([(7, 21), (16, 24), (25, 21)], 2),
                 polyline([(16, 14), (16, 24)], 2))
    return PAPER if book(x, y) else SEAL


def filled(left, top, right, bottom):
    return lambda x, y: left <= x <= right and top <= y <= bottom


def page(marked=False):
    lines = union(*(polyline([(5, y), (10, y)], 1) for y in (5, 8, 11)))
    ribbon = polyline([(11, 1), (11, 7)], 2) if marked else (lambda x, y: False)
    return union(box(3, 1, 12, 14), lines, ribbon)


# The tree's item images by their place in the strip: each a shape and its colour.
TREE_ITEMS = {
    0: (union(filled(3, 2, 12, 13), polyline([(5, 2), (5, 13)], 1)), SEAL),
    2: (box(3, 1, 12, 14), GREY),
    3: (union(box(1, 4, 14, 13), polyline([(1, 4), (3, 2), (7, 2), (8, 4)], 1.5)), mix(INK, SEAL, 0.5)),
    4: (page(marked=True), INK),
    5: (union(filled(2, 3, 13, 5), filled(2, 7, 13, 9), filled(2, 11, 13, 13)), mix(INK, PAPER_DARK, 0.3)),
    7: (union(ring(7.5, 7.5, 6, 1.5), polyline([(7.5, 4), (7.5, 8), (10, 10)], 1.5)), INK),
    14: (page(), INK),
}
TREE_SIZE, TREE_COUNT = 16, 18


def tree_strip(x, y):
    shape, colour = TREE_ITEMS.get(x // TREE_SIZE, (None, None))
    return colour if shape and shape(x % TREE_SIZE + 0.5, y + 0.5) else KEY


LENS = 120
LENS_RADIUS, RIM_RADIUS = 52, 58
WHITE, BLACK = (255, 255, 255), (0, 0, 0)


def lens_distance(x, y):
    return math.hypot(x + 0.5 - LENS / 2.0, y + 0.5 - LENS / 2.0)


def magnifier_frame(x, y):
    return mix(INK, SEAL, 0.3) if LENS_RADIUS <= lens_distance(x, y) < RIM_RADIUS else PAPER


def lens_mask(x, y):
    return WHITE if lens_distance(x, y) < LENS_RADIUS else BLACK


def frame_mask(x, y):
    return WHITE if LENS_RADIUS <= lens_distance(x, y) < RIM_RADIUS else BLACK


PICTURES = {
    "icon_128.png": lambda: png(32, 32, icon),
    "bitmap_162.png": lambda: strip(INK),
    "bitmap_163.png": lambda: strip(SEAL),
    "bitmap_165.png": lambda: strip(GREY),
    "bitmap_166.png": lambda: png(WIDTH, HEIGHT, pattern),
    "bitmap_175.png": lambda: png(TREE_SIZE * TREE_COUNT, TREE_SIZE, tree_strip),
    "bitmap_201.png": lambda: png(LENS, LENS, magnifier_frame),
    "bitmap_202.png": lambda: png(LENS, LENS, lens_mask),
    "bitmap_203.png": lambda: png(LENS, LENS, frame_mask),
}
PICTURES.update({f"cursor_{number}.png": (lambda shape=shape: cursor(shape)) for number, shape in CURSORS.items()})


def main():
    return write_or_check(PICTURES, OUT, __doc__)


if __name__ == "__main__":
    sys.exit(main())
