#!/usr/bin/env python3
"""Writes ui/history/testdata/history_d.xml from docs/formats/history_xml.md alone: the reading
history after three locations were added to a missing file, the ids counting from 1."""
import pathlib


def letter_hex(text):
    """Each UTF-16 unit up to 0x100 as two capitals from 'A', every larger one as four small
    letters from 'a', the most significant nibble first."""
    units = text.encode("utf-16-le")
    out = []
    for i in range(0, len(units), 2):
        u = units[i] | units[i + 1] << 8
        if u <= 0x100:
            out.append(chr(65 + (u >> 4)) + chr(65 + (u & 15)))
        else:
            out.append("".join(chr(97 + (u >> shift & 15)) for shift in (12, 8, 4, 0)))
    return "".join(out)


def attribute(text):
    """The attribute value: the five escapes, TAB, LF and CR as character references."""
    table = {"&": "&amp;", "<": "&lt;", ">": "&gt;", "'": "&apos;", '"': "&quot;",
             "\t": "&#9;", "\n": "&#10;", "\r": "&#13;"}
    return "".join(table.get(c, c) for c in text)


# (id, title as listed, classify as given, location). The second title was given with a U+0001
# and a lone surrogate in it as well, which the file cannot hold and so leaves out.
CHAPTER = "\u5f35\u7ae0\t<\u984c>\n'\u8a69' & \"\U00020000\"\r"
items = [
    (1, "\u5b78\u800c\u7b2c\u4e00", "\u7d93\u90e8/\u8ad6\u8a9e//\u5b78\u800c\u7b2c\u4e00", "B0001/c1"),
    (2, CHAPTER, "\u8a69//" + CHAPTER, "B0002/c3:p12#a4"),
    (3, "//\u552f\u8a69", "//\u552f\u8a69", "B0003/c9"),
]
text = "<items>" + "".join(
    "<item id='%d' type='3' title='%s' classify='%s' condition='%s' />"
    % (id_, attribute(title), attribute(classify), letter_hex(location))
    for id_, title, classify, location in items) + "</items>"

out = pathlib.Path(__file__).resolve().parent.parent / "ui/history/testdata/history_d.xml"
out.write_bytes(b"\xff\xfe" + text.encode("utf-16-le"))
