#!/usr/bin/env python3
"""Writes the golden files of the data verbs' byte replies from their page in docs/formats/
(data_replies.md), independently of the C++ code, as `hexdump -C` text.

- get_total_reply.hexdump: the chapter-id list 7, 300, 40000003;
- match_list_reply.hexdump: the match list of the hits {1, 10, 2}, {2, 40, 4}.

Usage: python3 make_data_reply_golden.py   (in this folder; needs hexdump)
"""
import struct
import subprocess

ROWS_PER_DATABASE = 40000000


def global_id(database, row):
    return (database - 1) * ROWS_PER_DATABASE + row


def chapter_id_list(ids):
    return b"".join(struct.pack("<i", i) for i in ids)


def match_list(hits):
    return struct.pack("<ii", 0, len(hits)) + b"".join(struct.pack("<iii", *hit) for hit in hits)


def write(name, data):
    dump = subprocess.run(["hexdump", "-C"], input=data, capture_output=True, check=True).stdout
    with open(name, "wb") as f:
        f.write(dump)


write("get_total_reply.hexdump", chapter_id_list([global_id(1, 7), global_id(1, 300), global_id(2, 3)]))
write("match_list_reply.hexdump", match_list([(1, 10, 2), (2, 40, 4)]))
