#!/usr/bin/env python3
"""Writes platform/gui/radical_equivalents.inc: the CJK and Kangxi radicals of the BMP whose
equivalent unified ideograph lies in the BMP too, as {radical, ideograph} pairs in code order.

    tools/make_radical_equivalents.py [--input EquivalentUnifiedIdeograph.txt] [--output FILE] [--check]

The input defaults to the Debian package unicode-data's
/usr/share/unicode/EquivalentUnifiedIdeograph.txt. The output depends only on the input. With
--check the output file is compared instead (exit 1 when it differs); a missing input then exits
77, which CTest takes as a skip.
"""
import argparse
import os
import re
import sys

SKIPPED = 77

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


def table(found):
    lines = ["// Written by tools/make_radical_equivalents.py from Unicode's EquivalentUnifiedIdeograph.txt.\n"]
    for index in range(0, len(found), 6):
        row = found[index:index + 6]
        lines.append(" ".join("{0x%04X, 0x%04X}," % pair for pair in row) + "\n")
    return "".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--input", default="/usr/share/unicode/EquivalentUnifiedIdeograph.txt")
    parser.add_argument("--output", default="platform/gui/radical_equivalents.inc")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    if args.check and not os.path.isfile(args.input):
        print("skipped: %s is not installed (Debian package unicode-data)" % args.input)
        return SKIPPED
    with open(args.input, encoding="utf-8") as source:
        text = table(pairs(source.read()))
    if not args.check:
        with open(args.output, "w", encoding="utf-8") as out:
            out.write(text)
        return 0
    with open(args.output, encoding="utf-8") as committed:
        if committed.read() == text:
            return 0
    print("%s differs from what %s makes: run tools/make_radical_equivalents.py" % (args.output, args.input))
    return 1


if __name__ == "__main__":
    sys.exit(main())
