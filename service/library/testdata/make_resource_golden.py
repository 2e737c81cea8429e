#!/usr/bin/env python3
"""Writes the golden file of a resource entry with a part table from its page in docs/formats/
(resource_part_table.md), independently of the C++ code:

- resource_parts.bin: four parts with ids 3, 0, 7 and 3 (the second part 3 is never read, the
  first record of an id wins), part 7 empty, the parts' bytes after the table in record order.

Usage: python3 make_resource_golden.py   (in this folder)
"""

import struct

PARTS = [
    (3, b"page three"),
    (0, "零頁".encode("utf-16-le")),
    (7, b""),
    (3, b"a later three"),
]


def part_table(parts):
    """u32 count, then {u32 id; u32 offset; u32 length} per part, offsets from the entry's start."""
    offset = 4 + 12 * len(parts)
    records = b""
    data = b""
    for part_id, payload in parts:
        records += struct.pack("<III", part_id, offset + len(data), len(payload))
        data += payload
    return struct.pack("<I", len(parts)) + records + data


def main():
    with open("resource_parts.bin", "wb") as f:
        f.write(part_table(PARTS))


if __name__ == "__main__":
    main()
