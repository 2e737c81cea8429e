#!/usr/bin/env python3
"""Builds the character-variant table data/hztrans3.dat from the Unihan variant data.

    tools/make_hztrans3.py [--input Unihan_Variants.txt[.bz2]] [--output data/hztrans3.dat]
    tools/make_hztrans3.py --input SAMPLE --check EXPECTED.dat   (exit 1 when they differ)

The input defaults to the Debian package unicode-data's
/usr/share/unicode/Unihan_Variants.txt.bz2. The format and the meaning of the mask bits
are described in docs/formats/hztrans3.md. The output depends only on the input.
"""
import argparse
import bz2
import re
import struct
import sys

# Mask bits: one per Unihan field, as the field of the first character lists the second.
FIELD_BITS = {
    "kTraditionalVariant": 0x0001,
    "kSimplifiedVariant": 0x0002,
    "kSemanticVariant": 0x0004,
    "kSpecializedSemanticVariant": 0x0008,
    "kZVariant": 0x0010,
    "kSpoofingVariant": 0x0020,
}
# The everyday traditional <-> simplified association, in both directions: the kind a
# search follows when the query names none.
EVERYDAY = 0x1000
EVERYDAY_SOURCES = FIELD_BITS["kTraditionalVariant"] | FIELD_BITS["kSimplifiedVariant"]

CODE_POINT = re.compile(r"U\+([0-9A-F]{4,6})(?:<\S*)?$")


def read_lines(path):
    if path.endswith(".bz2"):
        with bz2.open(path, "rt", encoding="utf-8") as f:
            yield from f
    else:
        with open(path, encoding="utf-8") as f:
            yield from f


def parse(path):
    """Returns {(code, variant): mask} from the lines of a Unihan variants file."""
    masks = {}
    for number, line in enumerate(read_lines(path), 1):
        line = line.rstrip("\n")
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) != 3 or fields[1] not in FIELD_BITS:
            continue
        source = CODE_POINT.match(fields[0])
        if not source:
            sys.exit("%s:%d: bad code point %r" % (path, number, fields[0]))
        code = int(source.group(1), 16)
        bit = FIELD_BITS[fields[1]]
        for item in fields[2].split(" "):
            target = CODE_POINT.match(item)
            if not target:
                sys.exit("%s:%d: bad variant %r" % (path, number, item))
            variant = int(target.group(1), 16)
            if variant == code:
                continue  # a character is always its own first answer
            masks[(code, variant)] = masks.get((code, variant), 0) | bit
    for (code, variant), mask in list(masks.items()):
        if mask & EVERYDAY_SOURCES:
            masks[(code, variant)] |= EVERYDAY
            masks[(variant, code)] = masks.get((variant, code), 0) | EVERYDAY
    return masks


def encode(masks):
    records = sorted(masks.items())
    out = bytearray(struct.pack("<i", len(records)))
    for (code, variant), mask in records:
        out += struct.pack("<iii", code, variant, mask)
    return bytes(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--input", default="/usr/share/unicode/Unihan_Variants.txt.bz2")
    parser.add_argument("--output", default="data/hztrans3.dat")
    parser.add_argument("--check", help="compare with this file instead of writing")
    args = parser.parse_args()
    data = encode(parse(args.input))
    if args.check:
        with open(args.check, "rb") as f:
            if f.read() != data:
                sys.exit("%s differs from the table built from %s" % (args.check, args.input))
        return
    with open(args.output, "wb") as f:
        f.write(data)
    print("%s: %d records, %d bytes" % (args.output, (len(data) - 4) // 12, len(data)))


if __name__ == "__main__":
    main()
