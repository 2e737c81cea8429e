#!/usr/bin/env python3
"""Writes platform/gui/radical_equivalents.inc: the CJK and Kangxi radicals of the BMP whose
equivalent unified ideograph lies in the BMP too, as {radical, ideograph} pairs in code order.

    tools/make_radical_equivalents.py [--input EquivalentUnifiedIdeograph.txt] [--output FILE]

The input defaults to the Debian package unicode-data's
/usr/share/unicode/EquivalentUnifiedIdeograph.txt. The output depends only on the input.
"""
import argparse
import re

LINE = re.compile(r"^([0-9A-F]{4,6})(?:\.\.([0-9A-F]{4,6}))?\s*;\s*([0-9A-F]{4,6})")


def pairs(text):
    found = []
    for line in text.splitlines():
        match = LINE.match(line)
        if not match:
            continue
        first = int(match.group(1), 16)
        last = int(match.group(2), 16) if match.group(2) else first
        ideograph = int(match.group(3), 16)
        # Only four-digit pairs: the PDF text map is rewritten in place, one code for one.
        if ideograph > 0xFFFF:
            continue
        found.extend((radical, ideograph) for radical in range(first, last + 1) if radical <= 0xFFFF)
    return sorted(found)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--input", default="/usr/share/unicode/EquivalentUnifiedIdeograph.txt")
    parser.add_argument("--output", default="platform/gui/radical_equivalents.inc")
    args = parser.parse_args()
    with open(args.input, encoding="utf-8") as source:
        found = pairs(source.read())
    with open(args.output, "w", encoding="utf-8") as out:
        out.write("// Written by tools/make_radical_equivalents.py from Unicode's EquivalentUnifiedIdeograph.txt.\n")
        for index in range(0, len(found), 6):
            row = found[index:index + 6]
            out.write(" ".join("{0x%04X, 0x%04X}," % pair for pair in row) + "\n")


if __name__ == "__main__":
    main()
