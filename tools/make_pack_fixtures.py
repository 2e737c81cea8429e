#!/usr/bin/env python3
"""Writes pack files and segmented package stores, and the test fixtures made of them.

    tools/make_pack_fixtures.py [--output storage/containers/testdata]
    tools/make_pack_fixtures.py --check storage/containers/testdata   (exit 1 on a difference)
    tools/make_pack_fixtures.py --corpus tests/fuzz_corpus             (fuzz seed inputs)

The formats are described in docs/formats/pack_file.md and docs/formats/package_store.md.
This writer is made from those tables alone (it shares no code with the readers), so the
readers' tests check the code against an independent statement of the format. Standard
library only; the output depends on nothing but this script.
"""
import argparse
import os
import struct
import sys

PACK_MAGIC = 0xFEFF9990
PACK_HEADER = 56
BUCKET_SIZE = 20
ENTRY_SIZE = 32
HASH_MODULUS = 20011
BOM = b"\xff\xfe"

BLOCK_IDS = 100000  # ids per data file of a base store
INDEX_RECORD = 12


# --- Pack files -------------------------------------------------------------------------

def utf16_units(text):
    data = text.encode("utf-16-le")
    return [data[i] | data[i + 1] << 8 for i in range(0, len(data), 2)]


def hash_text_tail(name, modulus=HASH_MODULUS):
    """The last unit pair: u[L-2] + (u[L-1] << 16) for an even length L, u[L-1] for an odd
    one, 0 for the empty name; reduced modulo the modulus."""
    units = utf16_units(name)
    if not units:
        return 0
    last = (len(units) - 1) & ~1
    value = units[last]
    if last + 1 < len(units):
        value += units[last + 1] << 16
    return value % modulus


class PackLayout:
    """Where the parts of a pack file went, for crafting damaged copies."""

    def __init__(self):
        self.bucket_offset = self.entry_offset = self.pool_offset = 0
        self.bucket_count = self.entry_count = self.pool_size = 0
        self.entries = []  # (name, entry record offset, data offset, data length), entry-array order


def make_pack(entries, unread=0):
    """entries: [(name, bytes)] in any order. Returns (file bytes, PackLayout).

    The entry array is grouped by hash value (ascending), keeping the given order inside a
    group; each group is one bucket. Layout: header, buckets, entries, name pool, data.
    unread is the byte that fills every field readers do not read."""
    order = sorted(range(len(entries)), key=lambda i: (hash_text_tail(entries[i][0]), i))
    groups = []
    for i in order:
        h = hash_text_tail(entries[i][0])
        if groups and groups[-1][0] == h:
            groups[-1][1].append(i)
        else:
            groups.append((h, [i]))

    layout = PackLayout()
    layout.bucket_offset = PACK_HEADER
    layout.bucket_count = len(groups)
    layout.entry_offset = layout.bucket_offset + BUCKET_SIZE * len(groups)
    layout.entry_count = len(order)
    layout.pool_offset = layout.entry_offset + ENTRY_SIZE * len(order)

    pool = bytearray()
    name_offsets = {}
    for i in order:
        name_offsets[i] = len(pool)
        pool += entries[i][0].encode("utf-16-le") + b"\0\0"
    layout.pool_size = len(pool)
    data_offset = layout.pool_offset + len(pool)

    fill4 = bytes([unread]) * 4
    fill8 = bytes([unread]) * 8
    buckets = bytearray()
    first = 0
    for h, members in groups:
        buckets += struct.pack("<III", h, first, len(members)) + fill8
        first += len(members)

    records = bytearray()
    data = bytearray()
    for i in order:
        name, payload = entries[i]
        offset = data_offset + len(data)
        layout.entries.append((name, layout.entry_offset + len(records), offset, len(payload)))
        records += fill8 + struct.pack("<QII", offset, len(payload), name_offsets[i]) + fill8
        data += payload

    header = (struct.pack("<I", PACK_MAGIC) + fill4
              + struct.pack("<QI", layout.bucket_offset, len(buckets)) + fill4
              + struct.pack("<QI", layout.entry_offset, len(records)) + fill4
              + struct.pack("<QI", layout.pool_offset, len(pool)) + fill4)
    assert len(header) == PACK_HEADER
    return bytes(header + buckets + records + pool + data), layout


def text_entry(text):
    return BOM + text.encode("utf-16-le")


def patch(data, offset, fmt, *values):
    out = bytearray(data)
    struct.pack_into(fmt, out, offset, *values)
    return bytes(out)


def pack_fixtures():
    """{file name: bytes} of the pack-file fixtures."""
    files = {}
    sample_entries = [
        ("metadata", text_entry('<book><metadata DOI="10.1/x"/></book>')),
        ("text/ab", BOM + b"A\0B\0"),
        ("UPPER.XML", text_entry("stored in capitals")),
        ("lower.xml", text_entry("stored in small letters")),
        ("Mixed.Case", text_entry("stored in mixed case")),
        # Three names ending in the same unit pair "01": one hash value, one bucket.
        ("chapter/01", text_entry("chapter one")),
        ("section/01", text_entry("section one")),
        ("p/01", text_entry("page one")),
        # Non-ASCII capitals: upper-casing folds A-Z only, so "café" does not find this.
        ("CAFÉ", text_entry("coffee")),
        ("two", BOM),
        ("one", b"\xff"),
        ("odd7", BOM + b"a\0b\0c"),
        ("empty", b""),
        ("binary", bytes(range(256))),
        ("古籍/卷一", text_entry("天地玄黃")),
    ]
    files["pack_sample.pkg2"], _ = make_pack(sample_entries)
    # The same entries with every unread field filled: readers must not look at them.
    files["pack_unread_fields.pkg2"], _ = make_pack(sample_entries, unread=0xEE)

    small, lay = make_pack([("a", text_entry("hi"))])
    files["pack_small.pkg2"] = small
    name, record, data_offset, length = lay.entries[0]
    bucket = lay.bucket_offset
    damaged = {
        "bad_magic": patch(small, 0, "<I", 0xFEFF9991),
        "short_header": small[:40],
        "truncated_data": small[:-1],
        "buckets_past_end": patch(small, 8, "<Q", len(small) - 10),
        "buckets_offset_overflow": patch(small, 8, "<Q", 0xFFFFFFFFFFFFFFF0),
        "buckets_size_huge": patch(small, 16, "<I", 0xFFFFFFEC),
        "entries_past_end": patch(small, 24, "<Q", len(small) - 16),
        "entries_size_huge": patch(small, 32, "<I", 0xFFFFFFE0),
        "pool_past_end": patch(small, 48, "<I", lay.pool_size + len(small)),
        "pool_offset_overflow": patch(small, 40, "<Q", 0xFFFFFFFFFFFFFFFF),
        "bucket_count_past_entries": patch(small, bucket + 8, "<I", 2),
        "bucket_first_past_entries": patch(small, bucket + 4, "<I", 1),
        "bucket_range_wraps": patch(small, bucket + 4, "<II", 0xFFFFFFFF, 2),
        "name_past_pool": patch(small, record + 20, "<I", lay.pool_size),
        "name_offset_huge": patch(small, record + 20, "<I", 0xFFFFFFFE),
        # The pool ends before the name's terminating zero unit.
        "name_unterminated": patch(small, 48, "<I", lay.pool_size - 2),
        "data_past_end": patch(small, record + 16, "<I", length + 1),
        "data_offset_past_end": patch(small, record + 8, "<Q", len(small)),
        "data_offset_overflow": patch(small, record + 8, "<Q", 0xFFFFFFFFFFFFFFFF),
        "data_length_above_int": patch(small, record + 16, "<I", 0x80000000),
    }
    for key, value in damaged.items():
        files["pack_damaged_%s.pkg2" % key] = value
    return files


# --- Package stores -----------------------------------------------------------------------

def store_files(name, records, modify):
    """{file name: bytes} of a base store name + "_original" of the given record payloads
    (id = position) and a modify store name + "_modify" of [(id, payload)] in file order.
    modify None leaves the modify store out."""
    files = {}
    base = name + "_original"
    index = bytearray()
    blocks = {}
    for i, payload in enumerate(records):
        block = blocks.setdefault(i // BLOCK_IDS, bytearray())
        index += struct.pack("<III", i, len(block), len(payload))
        block += payload
    files[base + ".idx"] = bytes(index)
    for k, block in sorted(blocks.items()):
        files[base + ".%03d" % k] = bytes(block)
    if not records:
        files[base + ".000"] = b""
    if modify is not None:
        mod = name + "_modify"
        index = bytearray()
        data = bytearray()
        for i, payload in modify:
            index += struct.pack("<III", i, len(data), len(payload))
            data += payload
        files[mod + ".idx"] = bytes(index)
        files[mod + ".000"] = bytes(data)
    return files


def base_payload(i):
    return struct.pack("<I", i) + b"base %d" % i


def modify_payload(i, version):
    return struct.pack("<I", i) + b"modify %d v%d" % (i, version)


def store_fixtures():
    files = {}
    base250 = [base_payload(i) for i in range(250)]
    files.update(store_files("plain", base250, []))
    files.update(store_files("mod5", base250, [(5, modify_payload(5, 1))]))
    # Two records for 7 (the later one holds), and one for an id past the base count.
    files.update(store_files("mod7", base250, [(7, modify_payload(7, 1)), (300, modify_payload(300, 1)),
                                               (7, modify_payload(7, 2))]))
    files.update(store_files("nomod", base250, None))

    # The base data file ends inside record 150.
    short = store_files("short", base250, [])
    cut = struct.unpack_from("<III", short["short_original.idx"], 150 * INDEX_RECORD)
    short["short_original.000"] = short["short_original.000"][:cut[1] + 2]
    files.update(short)

    nodata = store_files("nodata", base250, [])
    del nodata["nodata_original.000"]
    files.update(nodata)

    # Index records that lie: an offset past the data file (3), a huge length (4), a record
    # overlapping its predecessor (10), and a trailing partial record.
    lying = store_files("lying", base250, [(6, modify_payload(6, 1)), (8, modify_payload(8, 1))])
    index = lying["lying_original.idx"]
    index = patch(index, 3 * INDEX_RECORD + 4, "<I", 0x7FFFFFF0)
    index = patch(index, 4 * INDEX_RECORD + 8, "<I", 0xFFFFFFFF)
    index = patch(index, 10 * INDEX_RECORD + 4, "<I", struct.unpack_from("<I", index, 9 * INDEX_RECORD + 4)[0])
    lying["lying_original.idx"] = index + b"\1\2\3\4\5"
    mod_index = lying["lying_modify.idx"]
    lying["lying_modify.idx"] = patch(mod_index, INDEX_RECORD + 4, "<I", len(lying["lying_modify.000"]))
    files.update(lying)
    return {"store/" + key: value for key, value in files.items()}


def all_fixtures():
    files = pack_fixtures()
    files.update(store_fixtures())
    return files


# --- Fuzz seeds ---------------------------------------------------------------------------

MISSING = 0xFFFF


def store_fuzz_input(parts):
    """The package-store fuzz target's input: four u16 lengths (0xFFFF: the file is
    missing) of original.idx, original.000, modify.idx and modify.000, then the first three
    files' bytes, then the last file's bytes to the end."""
    head = b"".join(struct.pack("<H", MISSING if p is None else len(p)) for p in parts)
    body = b"".join(p or b"" for p in parts[:3]) + (parts[3] or b"")
    return head + body


def corpus():
    files = {}
    for key, value in pack_fixtures().items():
        if key in ("pack_sample.pkg2", "pack_small.pkg2") or "damaged" in key:
            files["pack_file/" + key[:-len(".pkg2")]] = value
    small = [base_payload(i) for i in range(12)]
    for name, mod in (("plain", []), ("modify", [(3, modify_payload(3, 1)), (3, modify_payload(3, 2))])):
        f = store_files("s", small, mod)
        files["package_store/" + name] = store_fuzz_input(
            [f["s_original.idx"], f["s_original.000"], f["s_modify.idx"], f["s_modify.000"]])
    f = store_files("s", small, [])
    files["package_store/short_data"] = store_fuzz_input(
        [f["s_original.idx"], f["s_original.000"][:20], f["s_modify.idx"], None])
    files["package_store/no_modify"] = store_fuzz_input([f["s_original.idx"], f["s_original.000"], None, None])
    return files


def write_all(folder, files):
    for key, value in sorted(files.items()):
        path = os.path.join(folder, key)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(value)


def check_all(folder, files):
    bad = 0
    for key, value in sorted(files.items()):
        path = os.path.join(folder, key)
        try:
            with open(path, "rb") as f:
                if f.read() == value:
                    continue
        except OSError:
            pass
        print("differs or missing: %s" % path, file=sys.stderr)
        bad += 1
    return bad


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--output", default=os.path.join(here, "..", "storage", "containers", "testdata"))
    parser.add_argument("--check", metavar="FOLDER", help="compare with the fixtures in FOLDER instead")
    parser.add_argument("--corpus", metavar="FOLDER", help="write the fuzz seed inputs below FOLDER")
    args = parser.parse_args()
    if args.check:
        return 1 if check_all(args.check, all_fixtures()) else 0
    if args.corpus:
        write_all(args.corpus, corpus())
        return 0
    write_all(args.output, all_fixtures())
    return 0


if __name__ == "__main__":
    sys.exit(main())
