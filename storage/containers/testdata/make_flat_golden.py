#!/usr/bin/env python3
"""Writes the golden files of the flat container format (docs/formats/flat_container.md) from
the format page, independently of the C++ code, as `hexdump -C` text.

Usage: python3 make_flat_golden.py   (in this folder; needs hexdump)
"""
import struct
import subprocess

PAGE = 4096
BLOCK = 0x20000


def paged_file(blocks, used_pages, used_blocks):
    """A paged file of that many big blocks with its two bitmaps; pages of blocks other than
    block 0 keep their bits set, as a grown file's do."""
    data = bytearray(blocks * BLOCK)
    data[0:40] = struct.pack("<IIqqiiiI", 0xFEFF1111, 0, PAGE, 2 * PAGE, PAGE, PAGE, BLOCK, 0)
    pages = bytearray(b"\xff" * PAGE)
    pages[0:4] = b"\0\0\0\0"
    for page in used_pages:
        pages[page // 8] |= 0x80 >> (page % 8)
    data[PAGE:2 * PAGE] = pages
    block_bits = bytearray(b"\xff" * PAGE)
    block_bits[0] = 0
    for block in list(range(blocks, 8)):
        block_bits[0] |= 0x80 >> block
    for block in used_blocks:
        block_bits[0] |= 0x80 >> block
    data[2 * PAGE:3 * PAGE] = block_bits
    return data


def container_header(last_id, name_table, count, dir_offset, dir_size):
    return struct.pack("<IIiiiiqII", 0xFEFF2222, 0, last_id, name_table, 0, count, dir_offset, dir_size, 0)


def entry(item_id, size, allocated, offset, layout, runs=0):
    return struct.pack("<iIqqqHHI", item_id, 0, size, allocated, offset, layout, runs, 0)


def name_record(name, item_id):
    field = name.encode("utf-16-le").ljust(240, b"\0")
    return field + struct.pack("<i", item_id)


def new_flat_file():
    # The name table takes page 3; the directory, made at the first flush, page 7 (the upper
    # page of the upper half of the split 4-page run at page 4).
    data = paged_file(1, [0, 1, 2, 3, 7], [0])
    data[40:80] = container_header(2, 2, 1, 7 * PAGE, PAGE)
    data[3 * PAGE:3 * PAGE + 8] = struct.pack("<II", 0xFEFF3333, 0)
    data[7 * PAGE:7 * PAGE + 40] = entry(2, 8, PAGE, 3 * PAGE, 1)
    return bytes(data)


def flat_file_with_items():
    # After new_flat_file:
    #   "text" (id 3, contiguous): 11 bytes in page 6;
    #   id 4 (layout 3) written with 0x20001 bytes: it becomes a chain of one run of two blocks
    #     at block 1 (the file grew by three blocks), its run table in page 5;
    #   "gone" (id 5) added and deleted: its entry stays, with id -1;
    #   id 6 (layout 3) of 100 bytes in page 4;
    # then closed: the name table and the directory are written to new regions (pages 15 and
    # 14, from the split 8-page run at page 8), and their old pages 3 and 7 are free again,
    # their bytes left as they were.
    data = paged_file(4, [0, 1, 2, 4, 5, 6, 14, 15], [0, 1, 2])
    old = new_flat_file()
    data[3 * PAGE:4 * PAGE] = old[3 * PAGE:4 * PAGE]
    data[7 * PAGE:8 * PAGE] = old[7 * PAGE:8 * PAGE]
    data[40:80] = container_header(6, 2, 5, 14 * PAGE, PAGE)
    table = struct.pack("<II", 0xFEFF3333, 1) + name_record("text", 3)
    data[15 * PAGE:15 * PAGE + len(table)] = table
    data[4 * PAGE:4 * PAGE + 100] = b"6" * 100
    data[5 * PAGE:5 * PAGE + 16] = struct.pack("<qII", BLOCK, 2, 0)
    data[6 * PAGE:6 * PAGE + 11] = b"hello, flat"
    entries = (entry(2, 8 + 244, PAGE, 15 * PAGE, 1) + entry(3, 11, PAGE, 6 * PAGE, 1) +
               entry(4, BLOCK + 1, 2 * BLOCK, 5 * PAGE, 2, 1) + entry(-1, 0, 0, 0, 1) +
               entry(6, 100, PAGE, 4 * PAGE, 3))
    data[14 * PAGE:14 * PAGE + len(entries)] = entries
    data[BLOCK:2 * BLOCK + 1] = b"\xa5" * (BLOCK + 1)
    return bytes(data)


def write(name, data):
    dump = subprocess.run(["hexdump", "-C"], input=data, capture_output=True, check=True).stdout
    with open(name, "wb") as out:
        out.write(dump)


write("new_flat_container_file.hexdump", new_flat_file())
write("flat_container_with_items.hexdump", flat_file_with_items())
