#!/usr/bin/env python3
"""Fails when a source includes a header its folder may not import.

ROOMS is the map of the house: each folder and the folders it may include. Each rule of RULES
names the files it binds (globs from the source root; tests and test-support headers are
exempt, as they may start what they check) and a pattern of the includes those files may not
have, for what the map cannot say: a subfolder, or a file of a room. Prints each
refused include as path:line: include (why) and exits 1 when there is one.
Usage: tools/check_include_rules.py
"""
import pathlib
import re
import sys

# (files, refused includes, why)
RULES = [
    (["tools/sample_library/*.h", "tools/sample_library/*.cpp", "tools/sample_library/*/*.cpp"], r"ui/",
     "the set-up links the engine only, no Qt"),
    (["page/page_element.*", "page/page_root.*", "page/glyph_element.*", "page/marker_element.*",
      "page/emphasis_mark.*"], r"page/\w*_tool\.h",
     "the page tree takes the selection criteria as a value, never its tool"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


# The rooms and the rooms each may include (its own always; tests/ everywhere, for the test
# support headers kept beside the code). docs/architecture.md shows the same map.
STORAGE = ["storage/tables", "storage/fulltext", "storage/containers"]
BASE = ["common", "platform"]
ROOMS = {
    "platform": [],
    "platform/gui": ["platform"],
    "common": ["platform"],
    "storage/containers": BASE,
    "storage/fulltext": ["storage/containers"] + BASE,
    "storage/tables": ["storage/fulltext", "storage/containers"] + BASE,
    "service/request": BASE,
    "service/client": BASE,
    "service/library": ["service/request"] + STORAGE + BASE,
    "service/server": ["service/library", "service/request", "service/client/reply_text.h"] + STORAGE + BASE,
    "service/local": ["service/server", "service/library", "service/request", "service/client"] + STORAGE + BASE,
    "page": ["service/client", "storage/fulltext", "platform/gui"] + BASE,
    "ui/platform": ["page", "service/client", "platform/gui"] + BASE,
    "ui/history": ["ui/platform", "page"] + BASE,
    "ui/dialogs": ["ui/platform", "service/client", "storage/containers", "platform/gui"] + BASE,
    "ui/search": ["ui/dialogs", "ui/platform", "platform/gui"] + BASE,
    "ui/doc": ["ui/search", "ui/platform", "page", "service/client", "storage/fulltext", "platform/gui"] + BASE,
    "ui/app": ["ui/history", "ui/search", "ui/platform", "page", "service/local", "service/client", "storage/tables",
               "platform/gui"] + BASE,
    "ui/views": ["ui/doc", "ui/dialogs", "ui/platform", "page", "platform/gui"] + BASE,
    "ui/options": ["ui/dialogs", "ui/platform", "page", "platform/gui"] + BASE,
    "ui/tree": ["ui/history", "ui/search", "ui/platform", "page", "service/client", "platform/gui"] + BASE,
    "ui/results": ["ui/app", "ui/history", "ui/search", "ui/platform", "service/client", "platform/gui"] + BASE,
    "ui/jobs": ["ui/search", "ui/platform", "service/local", "service/library", "service/client", "platform/gui"] +
               BASE,
    "ui/frame": ["ui/app", "ui/dialogs", "ui/doc", "ui/history", "ui/jobs", "ui/options", "ui/platform", "ui/results",
                 "ui/search", "ui/tree", "ui/views", "page", "service/client", "platform/gui"] + BASE,
    "ui/main": ["ui/frame", "ui/app", "platform/gui"],
    "tools/sample_library": ["tools/book_package", "service/local", "service/server", "service/library",
                             "service/client"] + BASE,
    "tools/book_package": ["storage/containers"] + BASE,
    "tools/picture_store": ["storage/containers"] + BASE,
}


def refused_includes(root):
    for patterns, refused, why in RULES:
        for pattern in patterns:
            for path in sorted(root.glob(pattern)):
                if is_test_file(path):
                    continue
                for number, line in enumerate(path.read_text(encoding="utf-8").split("\n"), 1):
                    found = INCLUDE.match(line)
                    if found and re.match(refused, found.group(1)):
                        yield f"{path.relative_to(root)}:{number}: {found.group(1)} ({why})"


def is_test_file(path):
    return path.stem.endswith("_fuzz") or "test" in path.stem or "fixture" in path.stem


def may_include(room, include):
    folder = include.rsplit("/", 1)[0] if "/" in include else ""
    if folder == room or include.startswith("tests/"):
        return True
    return any(folder == allowed or include == allowed for allowed in ROOMS[room])


def includes_outside_rooms(root):
    for room in ROOMS:
        for path in sorted((root / room).glob("*")):
            if path.suffix not in (".h", ".cpp") or is_test_file(path):
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").split("\n"), 1):
                found = INCLUDE.match(line)
                if found and not may_include(room, found.group(1)):
                    yield f"{path.relative_to(root)}:{number}: {found.group(1)} ({room} may not import it)"


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    problems = list(refused_includes(root)) + list(includes_outside_rooms(root))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
