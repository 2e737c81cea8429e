#!/usr/bin/env python3
"""Writes the golden files of the paged-file, container-file and extent-map formats from the
format pages in docs/formats/, independently of the C++ code, as `hexdump -C` text.

Usage: python3 make_golden.py   (in this folder; needs hexdump)
"""
import struct
import subprocess

PAGE = 4096
BLOCK = 0x20000


def paged_header():
    # magic, reserved, page-bitmap offset, big-block-bitmap offset, their sizes, quantum, reserved
    return struct.pack("<IIqqiiiI", 0xFEFF1111, 0, PAGE, 2 * PAGE, PAGE, PAGE, BLOCK, 0)


def page_bitmap(used_pages):
    bits = bytearray(b"\xff" * PAGE)
    for byte in range(4):  # pages 0-31 exist; later bits stay set
        bits[byte] = 0
    for page in used_pages:
        bits[page // 8] |= 0x80 >> (page % 8)
    return bytes(bits)


def new_paged_file():
    data = bytearray(BLOCK)
    data[0:40] = paged_header()
    data[PAGE:2 * PAGE] = page_bitmap([0, 1, 2])
    data[2 * PAGE:3 * PAGE] = b"\xff" * PAGE
    return bytes(data)


def dir_entry(item_id, size, location, allocated):
    return struct.pack("<iIqiIq", item_id, 0, size, location, 0, allocated)


def new_container_file():
    # The name table takes page 3, the extent map page 7 (the upper half of the split run 6-7)
    # and the directory page 6.
    data = bytearray(new_paged_file())
    data[40:80] = struct.pack("<IIiiiiqiI", 0xFEFF2222, 0, 3, 2, 3, 2, 6 * PAGE, PAGE, 0)
    data[PAGE:2 * PAGE] = page_bitmap([0, 1, 2, 3, 6, 7])
    data[3 * PAGE:3 * PAGE + 8] = struct.pack("<II", 0xFEFF3333, 0)
    data[6 * PAGE:6 * PAGE + 64] = dir_entry(2, 8, -3, PAGE) + dir_entry(3, 20, -7, PAGE)
    data[7 * PAGE:7 * PAGE + 20] = struct.pack("<IIIII", 0xFEFF5555, 0, 0, 0, 0)
    return bytes(data)


def name_record(name, item_id):
    units = name.encode("utf-16-le")
    return units + b"\0" * (240 - len(units)) + struct.pack("<i", item_id)


def container_with_named_item():
    # A new file, opened; item 4 named "A" (contiguous) holding 100 bytes, closed. The item
    # takes page 5 (the upper half of pages 4-5); at the flush the name table is written anew
    # to page 4, and the directory to page 15 (the top of pages 8-15, split down to one page).
    # The old copies in pages 3 and 6 keep their bytes and are free again once the flush is done.
    data = bytearray(new_container_file())
    data[40:80] = struct.pack("<IIiiiiqiI", 0xFEFF2222, 0, 4, 2, 3, 3, 15 * PAGE, PAGE, 0)
    data[PAGE:2 * PAGE] = page_bitmap([0, 1, 2, 4, 5, 7, 15])
    table = struct.pack("<II", 0xFEFF3333, 1) + name_record("A", 4)
    data[4 * PAGE:4 * PAGE + len(table)] = table
    data[5 * PAGE:5 * PAGE + 100] = bytes((3 * i + 1) % 256 for i in range(100))
    data[15 * PAGE:15 * PAGE + 96] = (dir_entry(2, len(table), -4, PAGE) + dir_entry(3, 20, -7, PAGE) +
                                      dir_entry(4, 100, -5, PAGE))
    return bytes(data)


def grown_extent_map():
    # Record 1 (item 4) grown by 12288 bytes, then by 0x20000: one big extent of 32 pages at
    # page 32, then the tail runs of 2 pages at page 6 and 1 page at page 3.
    extents = [(32, 32), (6, 2), (3, 1)]
    records = [(0, 0, 0, -1, 0), (0, 3, 4, 0, BLOCK + 3 * PAGE)]
    head = struct.pack("<IIIII", 0xFEFF5555, 20, 20 + 8 * len(extents), len(extents), len(records))
    body = b"".join(struct.pack("<ii", *e) for e in extents)
    body += b"".join(struct.pack("<iiiiI", *r) for r in records)
    return head + body


def write(name, data):
    dump = subprocess.run(["hexdump", "-C"], input=data, capture_output=True, check=True).stdout
    with open(name, "wb") as out:
        out.write(dump)


write("new_paged_file.hexdump", new_paged_file())
write("new_container_file.hexdump", new_container_file())
write("container_with_named_item.hexdump", container_with_named_item())
write("grown_extent_map.hexdump", grown_extent_map())
