#!/usr/bin/env python3
"""Writes to the path given the character counts of the books in the class 經部 of the sample
library (the Analects and the Book of Songs of the chinese-poetry excerpt) and of the book of
tests/end_to_end/testdata/word_frequency_book.json, counted with collections.Counter over each
chapter's title and paragraphs as the library holds them.

A paragraph is trimmed of blanks, tabs, line breaks and ideographic spaces at both ends and left
out when nothing remains; a chapter without a title or paragraphs is left out. Characters from
U+30000 on, NUL, tab, line feed and carriage return are not counted. The file is UTF-16LE with
its byte-order mark, one "character<TAB>count<CR><LF>" line per character in code-point order
(a character beyond U+FFFF as its surrogate pair)."""
import collections
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
PACKAGE = ROOT / "tests/fixtures/chinese_poetry/dist"
TESTDATA = ROOT / "tests/end_to_end/testdata"
TRIMMED = " \t\r\n\u3000"


def chapters(entries, title_key, lines_key):
    for entry in entries:
        title = entry.get(title_key, "")
        lines = [line.strip(TRIMMED) for line in entry.get(lines_key, []) if isinstance(line, str)]
        lines = [line for line in lines if line]
        if title and lines:
            yield [title] + lines


def counted(c):
    return 0 < ord(c) < 0x30000 and ord(c) not in (9, 10, 13)


def main(out):
    books = [
        (json.loads((PACKAGE / "lunyu/lunyu.json").read_text("utf-8")), "chapter", "paragraphs"),
        (json.loads((PACKAGE / "shijing/shijing.json").read_text("utf-8")), "title", "content"),
        (json.loads((TESTDATA / "word_frequency_book.json").read_text("utf-8")), "chapter", "paragraphs"),
    ]
    counts = collections.Counter()
    for entries, title_key, lines_key in books:
        for texts in chapters(entries, title_key, lines_key):
            counts.update(c for text in texts for c in text if counted(c))
    text = "".join(f"{c}\t{counts[c]}\r\n" for c in sorted(counts, key=ord))
    pathlib.Path(out).write_bytes(b"\xff\xfe" + text.encode("utf-16-le"))


if __name__ == "__main__":
    main(sys.argv[1])
