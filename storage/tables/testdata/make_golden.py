#!/usr/bin/env python3
"""Writes the golden files of the table layer's formats from their pages in docs/formats/
(database_header.md, table_root.md, row_store.md, column_data.md, column_index.md,
classify_scheme.md), independently of the C++ code: the binary ones as `hexdump -C` text, the
scheme file "c_pmwt.xml" as its own bytes. README.md beside this script gives the scenario
that a database built through the code must follow to hold the same bytes.

Usage: python3 make_golden.py   (in this folder; needs hexdump)
"""
import struct
import subprocess

# ---- Texts and fields

DATABASE_TAG = "澄岳数据库1.0"
TABLE_TAG = "OrviTable1.0"
ROW_STORE_TAG = "澄岳固定列1.0"
COLUMN_DATA_TAG = "澄岳列1.0"
INDEX_TAG = "澄岳列索引1.0"
BLOCK_MARKER = 0xFEFFFFFE
BUCKETS = 101


def units(text):
    """The UTF-16 code units of a text."""
    raw = text.encode("utf-16-le")
    return [raw[i] | raw[i + 1] << 8 for i in range(0, len(raw), 2)]


def text_field(text, size):
    """A zero-terminated UTF-16LE field of size bytes, zeros after the text."""
    raw = text.encode("utf-16-le")
    assert len(raw) + 2 <= size, text
    return raw.ljust(size, b"\0")


def tag(text):
    return text_field(text, 32)


def name_field(text):
    assert len(units(text)) <= 119, text
    return text_field(text, 240)


# ---- Order of keys: ASCII A-Z folded to lower case, then UTF-16 units unsigned; a shorter text
# that is a prefix of a longer one comes first.

def text_key(text):
    return tuple(u + 0x20 if 0x41 <= u <= 0x5A else u for u in units(text))


def bytes_key(data):
    # byte by byte over the shorter length, the shorter first on a tie: Python's bytes order
    return bytes(data)


# ---- Hash buckets (101 buckets)

def bucket_of_int(value):
    """A signed 32-bit value mod 101; a negative value has no bucket."""
    assert value >= 0, "negative values have no bucket"
    return value % BUCKETS


def bucket_of_text(text):
    h = 0
    for u in units(text):
        h ^= (u * u) & 0xFFFFFFFF
    return h % BUCKETS


def bucket_of_bytes(data):
    h = 0
    for i, b in enumerate(data):
        h ^= ((b * b) << 16 if i % 2 else b * b) & 0xFFFFFFFF
    return h % BUCKETS


# ---- Database header

def database_header(name, table_roots):
    return tag(DATABASE_TAG) + name_field(name) + struct.pack("<i", len(table_roots)) + \
        b"".join(struct.pack("<i", r) for r in table_roots)


# ---- Table root stream

COLUMN_TYPES = {"DWORD": 2, "IDENTITY": 3, "WCHAR": 4, "WSTRING": 5, "XML": 6, "IMAGE": 7, "STRING": 8,
                "CHAR": 9, "DATE": 10, "TIME": 11, "UUID": 12, "WSTRING_STORAGE_FILE": 13,
                "WSTRING_STORAGE_NONE": 14, "DWORD_STORAGE": 15, "WCHAR_EXTEND": 16}
ROW_WIDTH = {2: 4, 3: 4, 4: 2, 5: 4, 6: 4, 7: 4, 8: 4, 9: 1, 10: 4, 11: 8, 12: 4, 13: 4, 14: 0, 15: 0, 16: 4}
INDEX_TYPES = {"NONE": 1, "SORT": 2, "KEY": 3, "KEYSORT": 4, "HASHSORT": 7, "CLASSIFY_SINGLE": 9}
CACHE_MODES = {"NONE": 1, "INDEX": 2, "DATA": 4, "BOTH": 6}
FIXED_TEXT = 17


class Column:
    def __init__(self, name, type_word, key=0, cache="NONE", index="NONE"):
        self.name = name
        if type_word.startswith("WSTRING_FIXED["):
            self.type = FIXED_TEXT
            self.chars = max(1, min(255, int(type_word[14:-1])))
            self.width = 2 * self.chars
        else:
            self.type = COLUMN_TYPES[type_word]
            self.chars = None
            self.width = ROW_WIDTH[self.type]
        self.key = key
        self.cache = CACHE_MODES[cache]
        self.index_type = INDEX_TYPES[index]
        self.has_data_stream = self.type in (5, 6, 7, 8, 12, 13, 14, 15, 16)
        self.has_index_stream = self.index_type != 1 and self.type != 3
        self.data_item = -1
        self.index_item = -1

    def descriptor(self):
        data_item = self.chars if self.type == FIXED_TEXT else self.data_item
        return name_field(self.name) + struct.pack("<iiiiii", self.type, self.key, self.cache, data_item,
                                                   self.index_item, self.index_type)


def assign_items(columns, first_id):
    """Root stream, row store, then per column its index stream and its data stream, as a fresh
    table takes ids from its store; returns (root id, row store id, next free id)."""
    root, row_store = first_id, first_id + 1
    next_id = first_id + 2
    for c in columns:
        if c.has_index_stream:
            c.index_item, next_id = next_id, next_id + 1
        if c.has_data_stream:
            c.data_item, next_id = next_id, next_id + 1
    return root, row_store, next_id


def deleted_bitmap(rows, deleted):
    bits = bytearray((rows + 7) // 8)
    for r in deleted:
        bits[r // 8] |= 0x80 >> (r % 8)
    return bytes(bits)


def table_root(name, columns, row_store, rows, deleted):
    header = tag(TABLE_TAG) + name_field(name) + struct.pack("<iiiii", rows, rows - len(deleted), len(columns),
                                                              row_store, 0)
    return header + b"".join(c.descriptor() for c in columns) + deleted_bitmap(rows, deleted)


# ---- Column data: value blocks in a data stream, and the storage file

class DataStream:
    """A column data stream: the tag, then blocks appended one after the other."""

    def __init__(self):
        self.data = bytearray(tag(COLUMN_DATA_TAG))

    def append(self, payload):
        offset = len(self.data)
        self.data += struct.pack("<II", len(payload), BLOCK_MARKER) + payload
        return offset


def text_payload(text):
    return text.encode("utf-16-le") + b"\0\0"


class StorageFile:
    """The storage file of a "WSTRING_STORAGE_FILE" column: UTF-8 blocks on 64-byte units."""

    def __init__(self):
        self.data = bytearray()

    def append(self, text):
        payload = text.encode("utf-8") + b"\0"
        position = (len(self.data) + 63) // 64 * 64
        self.data = self.data.ljust(position, b"\0")
        self.data += struct.pack("<II", len(payload), BLOCK_MARKER) + payload
        return position // 64


def fixed_text(text, n):
    """n units of the text, zero-filled; a cut inside a surrogate pair cuts before the pair."""
    u = units(text)
    if len(u) > n:
        u = u[:n]
        if 0xD800 <= u[-1] <= 0xDBFF:
            u = u[:-1]
    return b"".join(struct.pack("<H", x) for x in u).ljust(2 * n, b"\0")


# ---- Column index streams

def index_stream(count, body=b""):
    return struct.pack("<i", count) + tag(INDEX_TAG) + body


def sort_index(rows_in_order):
    return index_stream(len(rows_in_order), b"".join(struct.pack("<i", r) for r in rows_in_order))


def key_sort_index(values):
    """values: {live row: 32-bit key}."""
    keys = sorted(set(values.values()))
    groups, row_list = [], []
    for k in keys:
        members = sorted(r for r, v in values.items() if v == k)
        groups.append((k, len(row_list), len(members)))
        row_list += members
    body = struct.pack("<i", len(groups)) + b"".join(struct.pack("<iii", *g) for g in groups)
    return index_stream(len(row_list), body + b"".join(struct.pack("<i", r) for r in row_list))


def hash_sort_index(values, bucket_of, order_key):
    """values: {live row: value}; rows sorted by value within their bucket."""
    buckets = [[] for _ in range(BUCKETS)]
    for r, v in values.items():
        buckets[bucket_of(v)].append(r)
    table, row_list = b"", []
    for number, members in enumerate(buckets):
        assert len({order_key(values[r]) for r in members}) == len(members), "equal keys in a bucket"
        members.sort(key=lambda r: order_key(values[r]))
        table += struct.pack("<iii", number, len(row_list), len(members))
        row_list += members
    body = struct.pack("<i", BUCKETS) + table
    return index_stream(len(row_list), body + b"".join(struct.pack("<i", r) for r in row_list))


def classify_index(node_ids):
    return index_stream(len(node_ids), b"".join(struct.pack("<i", n) for n in node_ids))


# ---- Classification scheme file

def escape_attribute(value):
    out = []
    for ch in value:
        out.append({"&": "&amp;", "<": "&lt;", ">": "&gt;", "'": "&apos;", '"': "&quot;",
                    "\t": "&#9;", "\n": "&#10;", "\r": "&#13;"}.get(ch, ch))
    return "".join(out)


class Node:
    def __init__(self, name, node_id, children=()):
        self.name, self.id, self.children = name, node_id, list(children)

    def xml(self):
        head = "<item name='%s' ID='%d'  " % (escape_attribute(self.name), self.id)
        if not self.children:
            return head + "/>\r\n"
        return head + ">\r\n" + "".join(c.xml() for c in self.children) + "</item>"


def scheme_file(unclassified, root):
    text = "<classify unclassify='%d'>" % unclassified + root.xml() + "</classify>"
    return b"\xff\xfe" + text.encode("utf-16-le")


def normalise_path(path):
    for sep in ("\uFF0F", "\\", "-"):
        path = path.replace(sep, "/")
    return path.replace("'", "\u2019").replace('"', "\u201D").rstrip("/")


def find_node_by_path(root, unclassified, path):
    if path == "":
        return unclassified
    segments = normalise_path(path).split("/")
    if segments[0] != root.name:
        segments.insert(0, root.name)

    def resolve(node, rest):
        if node.name != rest[0]:
            return -1
        if len(rest) == 1:
            return node.id
        for child in node.children:
            found = resolve(child, rest[1:])
            if found > 0:
                return found
        return -1
    return resolve(root, segments)


# ---- Output

def write(name, data):
    dump = subprocess.run(["hexdump", "-C"], input=data, capture_output=True, check=True).stdout
    with open(name, "wb") as f:
        f.write(dump)


def write_raw(name, data):
    with open(name, "wb") as f:
        f.write(data)


# ---- The scenario of README.md

DATABASE_NAME = "古籍书库"
STORE_NAME = "dbBook1"  # the store file dbBook1.storage, without its extension
FIRST_CALLER_ITEM = 4   # a fresh kind-2 store holds items 2 (names) and 3 (extent map)
HEADER_ITEM = FIRST_CALLER_ITEM

# Scheme "PMWT", loaded from c_pmwt.xml before the tables are made.
UNCLASSIFIED = 8
SCHEME = Node("中國古籍", 1, [
    Node("經部", 2, [Node("易類", 3), Node("書類", 4)]),
    Node("史部", 5, [Node("紀傳&<正史>", 6), Node("別史'雜史\"", 7)]),
    Node("未分類", 8)])
write_raw("c_pmwt.xml", scheme_file(UNCLASSIFIED, SCHEME))

# Table "books": five rows, row 2 deleted. None means the field is not set.
BOOKS = [Column("id", "DWORD", key=1, index="KEYSORT"),
         Column("title", "WSTRING"),
         Column("code", "WSTRING_FIXED[4]", index="SORT")]
BOOK_ROWS = [(5, "史記", "b"), (7, None, "A"), (8, "漢書", "甲乙丙\U00020000"), (7, None, "_x"), (9, None, "c")]
BOOKS_DELETED = [2]
books_root, books_row_store, next_item = assign_items(BOOKS, HEADER_ITEM + 1)

# Table "chapters": five rows, row 2 deleted.
CHAPTERS = [Column("k", "DWORD", index="HASHSORT"),
            Column("b", "STRING", index="HASHSORT"),
            Column("t", "WSTRING", index="HASHSORT"),
            Column("classify_PMWT", "WSTRING", index="CLASSIFY_SINGLE"),
            Column("note", "WSTRING_STORAGE_FILE")]
CHAPTER_ROWS = [
    (104, b"\x01\x00", "Ba", "經部/易類", "甲"),
    (3, b"\x01", "aB", "", "學而時習之不亦說乎有朋自遠方來不亦樂乎"),
    (205, b"\xff", "x", "史部", None),
    (2147483647, b"\x02\x03", "ABC", "經部-書類", "\U00020000"),
    (100, b"\x00\x01", "abc", "中國古籍\uFF0F史部\\紀傳&<正史>", None)]
CHAPTERS_DELETED = [2]
chapters_root, chapters_row_store, next_item = assign_items(CHAPTERS, next_item)

# Database.Header right after Create, and after both tables were made and the database flushed.
write("new_database_header.hexdump", database_header(DATABASE_NAME, []))
write("database_header_two_tables.hexdump", database_header(DATABASE_NAME, [books_root, chapters_root]))

# books.Root right after CreateTable, and after the rows, the deletion and the flush.
write("new_table_root.hexdump", table_root("books", BOOKS, books_row_store, 0, []))
write("table_root.hexdump", table_root("books", BOOKS, books_row_store, len(BOOK_ROWS), BOOKS_DELETED))

# books.Data (rows of 4 + 4 + 8 bytes) and books.title.data.
title_data = DataStream()
row_store = bytearray(tag(ROW_STORE_TAG))
for book_id, title, code in BOOK_ROWS:
    title_cell = -1 if title is None else title_data.append(text_payload(title))
    row_store += struct.pack("<ii", book_id, title_cell) + fixed_text(code, BOOKS[2].chars)
write("row_store.hexdump", bytes(row_store))
write("column_data.hexdump", bytes(title_data.data))

# A new column index stream, as every index stream of a new table is.
write("new_column_index.hexdump", index_stream(0))

live_books = [r for r in range(len(BOOK_ROWS)) if r not in BOOKS_DELETED]
write("key_sort_index.hexdump", key_sort_index({r: BOOK_ROWS[r][0] for r in live_books}))
code_values = {r: fixed_text(BOOK_ROWS[r][2], 4).decode("utf-16-le").rstrip("\0") for r in live_books}
write("sort_index.hexdump", sort_index(sorted(live_books, key=lambda r: text_key(code_values[r]))))

live_chapters = [r for r in range(len(CHAPTER_ROWS)) if r not in CHAPTERS_DELETED]
write("hash_sort_index_dword.hexdump",
      hash_sort_index({r: CHAPTER_ROWS[r][0] for r in live_chapters}, bucket_of_int, lambda v: v))
write("hash_sort_index_bytes.hexdump",
      hash_sort_index({r: CHAPTER_ROWS[r][1] for r in live_chapters}, bucket_of_bytes, bytes_key))
write("hash_sort_index_text.hexdump",
      hash_sort_index({r: CHAPTER_ROWS[r][2] for r in live_chapters}, bucket_of_text, text_key))
write("classify_index.hexdump", classify_index(
    [0 if r in CHAPTERS_DELETED else find_node_by_path(SCHEME, UNCLASSIFIED, row[3])
     for r, row in enumerate(CHAPTER_ROWS)]))

# dbBook1_chapters_note.storage beside the store.
storage = StorageFile()
for row in CHAPTER_ROWS:
    if row[4] is not None:
        storage.append(row[4])
write("storage_file.hexdump", bytes(storage.data))
