#!/usr/bin/env python3
"""Fails when a source includes a header its folder may not import.

Each rule names the files it binds (globs from the source root; tests are exempt, as they may
start what they check) and a pattern of the includes those files may not have. Prints each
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
    (["ui/tree/*.h", "ui/tree/*.cpp", "ui/results/*.h", "ui/results/*.cpp"], r"ui/frame/",
     "the frame includes its panes' interfaces, not the other way"),
    (["page/page_element.*", "page/page_root.*", "page/glyph_element.*", "page/marker_element.*",
      "page/emphasis_mark.*"], r"page/\w*_tool\.h",
     "the page tree takes the selection criteria as a value, never its tool"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def refused_includes(root):
    for patterns, refused, why in RULES:
        for pattern in patterns:
            for path in sorted(root.glob(pattern)):
                if path.stem.endswith("_test"):
                    continue
                for number, line in enumerate(path.read_text(encoding="utf-8").split("\n"), 1):
                    found = INCLUDE.match(line)
                    if found and re.match(refused, found.group(1)):
                        yield f"{path.relative_to(root)}:{number}: {found.group(1)} ({why})"


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    problems = list(refused_includes(root))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
