#!/usr/bin/env python3
"""Writes the golden files of the hit-list blob, the varint, the position table, the term string
table, the converted-text record, the postings page stream, the container, folder and file postings
stores and the full-text index header from their pages in docs/formats/, independently of the C++
code, as `hexdump -C` text.

Usage: python3 make_golden.py   (in this folder; needs hexdump)
"""
import struct
import subprocess


def hit_list_blob(hits):
    return struct.pack("<ii", 0, len(hits)) + b"".join(struct.pack("<iii", *hit) for hit in hits)


def varint(value):
    if value < 0x80:
        return bytes([value])
    if value < 0x4000:
        return bytes([0x80 | value >> 8, value & 0xFF])
    if value < 0x200000:
        return bytes([0xC0 | value >> 16, value >> 8 & 0xFF, value & 0xFF])
    if value < 0x10000000:
        return bytes([0xE0 | value >> 24, value >> 16 & 0xFF, value >> 8 & 0xFF, value & 0xFF])
    return b"\xF0" + struct.pack(">I", value)


# The values of the varint page's example, one after the other.
VARINT_VALUES = [0, 127, 128, 16383, 16384, 0x1FFFFF, 0x200000, 0xFFFFFFF, 0x10000000, 0xFFFFFFFF]


def position_table(starts, end, runs):
    out = struct.pack("<Iiii", 0xFEFF4455, len(starts), end, len(runs))
    out += b"".join(struct.pack("<i", s) for s in starts)
    return out + b"".join(struct.pack("<iii", *run) for run in runs)


def string_table(strings):
    pool = b"".join(s.encode("utf-16-le") + b"\0\0" for s in strings) + b"\0\0"
    out = struct.pack("<Iiii", 0xFEFF4448, len(strings), 16 + 8 * len(strings), len(pool))
    offset = 0
    for value, s in enumerate(strings, start=1):
        out += struct.pack("<ii", offset, value)
        offset += len(s.encode("utf-16-le")) // 2 + 1
    return out + pool


def converted_text(codes, marks, supplementary, pairs, runs):
    lists = [codes, marks, supplementary, pairs, runs]
    out = struct.pack("<6I", 0x11112220, *(len(entries) for entries in lists))
    out += b"".join(struct.pack("<i", c) for c in codes)
    out += b"".join(struct.pack("<ii", *m) for m in marks)
    out += b"".join(struct.pack("<i", s) for s in supplementary)
    out += b"".join(struct.pack("<ii", *p) for p in pairs)
    return out + b"".join(struct.pack("<iii", *r) for r in runs)


def page_stream_unit0(bitmap_item):
    return struct.pack("<Ii", 0xFEFF4447, bitmap_item).ljust(256, b"\0")


def page_stream_bitmap(units, used):
    bits = bytearray((units + 7) // 8)
    for unit in used:
        bits[unit // 8] |= 0x80 >> (unit % 8)
    pages = (len(bits) + 4095) // 4096
    return bytes(bits).ljust(pages * 4096, b"\0")


def posting_store(page_item, entries):
    header = struct.pack("<Iiiiiiiiii", 0xFEFF4446, len(entries), page_item, -1, 0, 0, -1, 0, 0, 0)
    return header + b"".join(struct.pack("<iiiii", *entry) for entry in entries)


def posting_header(count, page_item, entries, free_list, end_unit):
    """entries and free_list are (unit, bytes, capacity), unit -1 for none."""
    return struct.pack("<Iii", 0xFEFF4446, count, page_item) + struct.pack("<3i", *entries) + \
        struct.pack("<3i", *free_list) + struct.pack("<i", end_unit)


def posting_entries(entries):
    return b"".join(struct.pack("<iiiii", *entry) for entry in entries)


def in_units(data, units):
    return data.ljust(16 * units, b"\0")


def full_text_index_header(name, table_item, string_item, postings_item, running_total, flags):
    field = name.encode("utf-16-le").ljust(1024, b"\0")
    return struct.pack("<I", 0xFEFF4441) + field + struct.pack(
        "<iiiiiI", table_item, string_item, postings_item, -1, running_total, flags)


def write(name, data):
    dump = subprocess.run(["hexdump", "-C"], input=data, capture_output=True, check=True).stdout
    with open(name, "wb") as f:
        f.write(dump)


write("hit_list_blob.hexdump", hit_list_blob([(1, 10, 2), (1, 14, 3), (2, -1, 0x7FFFFFFF)]))
write("varints.hexdump", b"".join(varint(v) for v in VARINT_VALUES))
# Rows 5, 6, 7 then 9: documents of 3, 1, 4 and 2 characters, two empty positions between.
write("position_table.hexdump", position_table([0, 5, 8, 14], 16, [(0, 3, 5), (3, 1, 9)]))
# The strings "a" and "bc": pool a, 0, b, c, 0 and the extra 0.
write("string_table.hexdump", string_table(["a", "bc"]))
# The tagged text A<b>B</b>U+20000C read with a position map, "b" having the id 1 and "/b" 2.
write("converted_text.hexdump", converted_text(
    [0x41, 0x42, 0x20000, 0x43], [(1, -1), (2, -2)], [9], [(1, 4), (2, 9), (3, 11)],
    [(0, 0, 1), (0, 4, 1), (0, 9, 3)]))
# A new page stream whose bitmap is item 5, with units 1 to 9 handed out and unit 3 freed again.
write("posting_page_unit0.hexdump", page_stream_unit0(5))
write("posting_page_bitmap.hexdump", page_stream_bitmap(512, [0, 1, 2, 4, 5, 6, 7, 8, 9]))
# Page stream in item 5: U+4E00 at 1, 9, 12, 300 (5 bytes in unit 1), mark -3 at 4 (1 byte in
# unit 2), U+4E8C at 1 to 300 (300 bytes in item 7).
write("container_posting_store.hexdump",
      posting_store(5, [(0x4E00, 300, 1, 5, 0), (-3, 4, 2, 1, 0), (0x4E8C, 300, 7, 300, 0)]))
# The folder and file stores after the same script: U+4E00 at 1, 9 (2 bytes), mark -3 at 4 (1
# byte), U+4E00 at 12, 300 (3 bytes), a flush, a reopen, mark -3 at 5 to 24 (20 bytes), a flush.
LIST_4E00 = bytes([0x01, 0x08, 0x03, 0x81, 0x20])
LIST_MARK = bytes([0x04]) + bytes([0x01] * 20)
# Folder: the flush packs the arena in entry order, each list in a run of whole 16-byte units.
write("folder_posting_root.hexdump", posting_header(2, -1, (-1, 0, 0), (-1, 0, 0), 3))
write("folder_posting_slot.hexdump", posting_entries([(0x4E00, 300, 0, 5, 16), (-3, 24, 1, 21, 32)]))
write("folder_posting_phrase.hexdump", in_units(LIST_4E00, 1) + in_units(LIST_MARK, 2))
# File: units 3 and 4 the lists, 5 to 7 the first entries, 8 the first (empty) free list; the mark's
# list outgrows unit 4 and moves to 9 to 15; the second entries at 16 to 18, the free list at 19
# and 20, holding units 4 to 8 merged into one extent.
write("file_posting_store.hexdump",
      in_units(posting_header(2, -1, (16, 40, 48), (19, 8, 32), 21), 3) + in_units(LIST_4E00, 1) +
      in_units(LIST_MARK[:1], 1) +
      in_units(posting_entries([(0x4E00, 300, 3, 5, 16), (-3, 4, 4, 1, 16)]), 3) + in_units(b"", 1) +
      in_units(LIST_MARK, 7) + in_units(posting_entries([(0x4E00, 300, 3, 5, 16), (-3, 24, 9, 21, 112)]), 3) +
      struct.pack("<ii", 4, 80))
# The segment "t_c_i_000.idx" after a flush: table in item 9, strings in 10, postings header in
# 7, 9 positions used, postings in the container of a column that keeps punctuation.
write("full_text_index_header.hexdump", full_text_index_header("t_c_i_000.idx", 9, 10, 7, 9, 0x1002000))
