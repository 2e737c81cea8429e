#!/usr/bin/env python3
"""Fails when a tracked C++ or Python source has a line longer than the format's limit.

Lines are measured in characters (code points), not bytes. Fuzz corpora, golden data and
markdown are not sources and are not read. Prints each long line as path:line: length and
exits 1 when there is one. Usage: tools/check_line_length.py [limit, default 120]
"""
import pathlib
import subprocess
import sys

SOURCE_SUFFIXES = {".cpp", ".cc", ".h", ".hpp", ".py"}
EXEMPT_FOLDERS = {"fuzz_corpus"}


def tracked_sources(root):
    listing = subprocess.run(["git", "ls-files", "-z"], cwd=root, check=True, capture_output=True).stdout
    for name in listing.decode("utf-8").split("\0"):
        path = pathlib.PurePosixPath(name)
        if name and path.suffix in SOURCE_SUFFIXES and not EXEMPT_FOLDERS & set(path.parts):
            yield name


def long_lines(root, name, limit):
    text = (root / name).read_bytes().decode("utf-8", errors="replace")
    for number, line in enumerate(text.split("\n"), 1):
        length = len(line.rstrip("\r"))
        if length > limit:
            yield number, length


def main():
    limit = int(sys.argv[1]) if len(sys.argv) > 1 else 120
    root = pathlib.Path(__file__).resolve().parent.parent
    found = 0
    for name in tracked_sources(root):
        for number, length in long_lines(root, name, limit):
            print(f"{name}:{number}: {length} characters")
            found += 1
    if found:
        print(f"{found} lines over {limit} characters", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
