#!/usr/bin/env python3
"""Draws the pictures of the login, splash and about windows into res/pictures/ as PNG files.

The pictures are the team's own: soft paper-coloured gradients with a frame, an ink-wash band
inside it and, on the login picture, the fields and the OK and Cancel areas at the places the dialog
puts them. The program writes its texts onto them. --check compares with the committed files.
"""
import argparse
import pathlib
import struct
import sys
import zlib

OUT = pathlib.Path(__file__).resolve().parent.parent / "res" / "pictures"


def png(width, height, pixel):
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + \
        chunk(b"IEND", b"")


def mix(a, b, t):
    return tuple(int(round(p + (q - p) * t)) for p, q in zip(a, b))


PAPER = (246, 238, 222)
PAPER_DARK = (226, 212, 186)
INK = (60, 52, 44)
SEAL = (178, 40, 36)


def inside(x, y, box):
    left, top, right, bottom = box
    return left <= x < right and top <= y < bottom


def on_border(x, y, box, width=1):
    left, top, right, bottom = box
    return inside(x, y, box) and not inside(x, y, (left + width, top + width, right - width, bottom - width))


FRAME = 6  # the frame's distance from the picture's edges
FRAME_WIDTH = 2


def background(width, height, phase=0):
    frame = (FRAME, FRAME, width - FRAME, height - FRAME)
    within = (FRAME + FRAME_WIDTH, FRAME + FRAME_WIDTH, width - FRAME - FRAME_WIDTH, height - FRAME - FRAME_WIDTH)

    def pixel(x, y):
        colour = mix(PAPER, PAPER_DARK, y / height)
        if on_border(x, y, frame, FRAME_WIDTH):
            return INK
        # An ink-wash band of hills across the upper part, ending at the frame.
        ridge = 120 + int(18 * ((x * 7919) % 97) / 97) + int(30 * abs((((x + phase) % 160) - 80) / 80))
        if inside(x, y, within) and 40 < y < ridge and y > ridge - 60:
            return mix(colour, INK, 0.25 * (y - ridge + 60) / 60)
        # The seal in the upper right corner.
        if inside(x, y, (width - 70, 24, width - 30, 64)):
            return SEAL if not inside(x, y, (width - 64, 30, width - 36, 58)) or (x + y) % 6 < 2 else PAPER
        return colour
    return pixel


def login(width=450, height=370):
    base = background(width, height)
    # The three fields end well inside the frame, each around its box of the dialog.
    fields = [(255, 219, 422, 245), (256, 248, 422, 274), (256, 276, 422, 302)]
    buttons = [(192, 317, 287, 342), (320, 317, 417, 342)]

    def pixel(x, y):
        for box in fields:
            if on_border(x, y, box):
                return INK
        for index, box in enumerate(buttons):
            if on_border(x, y, box, 2):
                return INK
            if inside(x, y, box):
                cx, cy = x - (box[0] + box[2]) // 2, y - (box[1] + box[3]) // 2
                # A tick on OK, a cross on Cancel.
                mark = (abs(cy - cx // 2) < 2 and -8 < cx < 10) if index == 0 else \
                    ((abs(cx - cy) < 2 or abs(cx + cy) < 2) and abs(cx) < 7)
                return SEAL if mark else mix(PAPER, PAPER_DARK, 0.6)
        return base(x, y)
    return png(width, height, pixel)


PICTURES = {
    "login.png": lambda: login(),
    "splash.png": lambda: png(420, 320, background(420, 320)),
    "about.png": lambda: png(420, 320, background(420, 320, 57)),
}


def write_or_check(pictures, out, description):
    """Writes each picture of {name: drawer} into out, or with --check compares; the exit code."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--check", action="store_true", help="compare with the committed pictures")
    check = parser.parse_args().check
    stale = []
    for name, draw in pictures.items():
        data = draw()
        path = out / name
        if check:
            if not path.is_file() or path.read_bytes() != data:
                stale.append(name)
        else:
            out.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
    for name in stale:
        print(f"differs from its writer: {out / name}", file=sys.stderr)
    return 1 if stale else 0


def main():
    return write_or_check(PICTURES, OUT, __doc__)


if __name__ == "__main__":
    sys.exit(main())
