#!/usr/bin/env python3
"""Writes the picture replies of page/testdata/pictures/, each built from its format's
description alone: a 16 x 8 one-bit page whose two top rows are black and the rest white, as a
BMP, as little- and big-endian TIFFs in CCITT Group 4 coding, as a big-endian uncompressed TIFF
and as the first entry of a ZIP package; a package that unpacks to 1000 times its size (an
all-black 8192 x 8192 BMP), one whose entry is no picture, and a disc reply in UTF-16LE.
With --check the committed files are compared instead, and any difference fails."""
import io
import pathlib
import struct
import sys
import zipfile

WIDTH, HEIGHT, BLACK_ROWS = 16, 8, 2
FOLDER = pathlib.Path(__file__).resolve().parent.parent / "page" / "testdata" / "pictures"


def bmp(width=WIDTH, height=HEIGHT, black_rows=BLACK_ROWS):
    """Palette index 0 black, 1 white; rows bottom first, each padded to 4 bytes."""
    stride = (width + 31) // 32 * 4
    black, white = bytes(stride), bytes([0xFF] * (width // 8)) + bytes(stride - width // 8)
    rows = white * (height - black_rows) + black * black_rows
    offset = 14 + 40 + 8
    header = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, len(rows), 2835, 2835, 2, 2)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    return header + info + palette + rows


def group4():
    """Two black rows, then white ones, coded against the row above (white before the first)."""
    horizontal, v0 = "001", "1"
    white = {0: "00110101", 16: "101010"}
    black = {0: "0000110111", 16: "0000010111"}
    code = horizontal + white[0] + black[16]   # black row under white: white 0, black 16
    code += v0 + v0                            # black under black: both changes as above
    code += horizontal + white[16] + black[0]  # white under black
    code += v0 * (HEIGHT - 3)                  # white under white
    code += "000000000001" * 2                 # end of facsimile block
    code += "0" * (-len(code) % 8)
    return bytes(int(code[i:i + 8], 2) for i in range(0, len(code), 8))


def uncompressed_min_is_white():
    """Bit 1 is black when 0 is white."""
    return b"".join(bytes([0xFF if row < BLACK_ROWS else 0x00] * (WIDTH // 8)) for row in range(HEIGHT))


def tiff(order, compression, strip):
    """One strip, photometric 0 (white is zero), a one-entry IFD chain."""
    short, long_ = 3, 4
    entries = [(256, short, WIDTH), (257, short, HEIGHT), (258, short, 1), (259, short, compression),
               (262, short, 0), (273, long_, None), (277, short, 1), (278, short, HEIGHT),
               (279, long_, len(strip))]
    data_offset = 8 + 2 + 12 * len(entries) + 4
    out = (b"II" if order == "<" else b"MM") + struct.pack(order + "HI", 42, 8)
    out += struct.pack(order + "H", len(entries))
    for tag, kind, value in entries:
        value = data_offset if value is None else value
        field = struct.pack(order + "HH", value, 0) if kind == short else struct.pack(order + "I", value)
        out += struct.pack(order + "HHI", tag, kind, 1) + field
    return out + struct.pack(order + "I", 0) + strip


def package(name, payload):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        entry = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
        entry.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(entry, payload)
    return buffer.getvalue()


def files():
    return {
        "page.bmp": bmp(),
        "page_g4_ii.tif": tiff("<", 4, group4()),
        "page_mm.tif": tiff(">", 1, uncompressed_min_is_white()),
        "page_g4_mm.tif": tiff(">", 4, group4()),
        "page_bmp.zip": package("page.bmp", bmp()),
        "bomb.zip": package("page.bmp", bmp(8192, 8192, 8192)),
        "text.zip": package("page.txt", b"no picture here\n"),
        "disc.dat": "[CD:]第三盘\0".encode("utf-16-le") + b"\x01\x02",
    }


def main():
    check = "--check" in sys.argv[1:]
    failed = False
    for name, content in files().items():
        path = FOLDER / name
        if check:
            if not path.exists() or path.read_bytes() != content:
                print(f"{path} differs from its writer", file=sys.stderr)
                failed = True
        else:
            FOLDER.mkdir(parents=True, exist_ok=True)
            path.write_bytes(content)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
