#!/usr/bin/env python3
"""Writes page/testdata/reader_mark.xml from docs/formats/reader_mark_xml.md alone: the markers
file after two bookmarks and two emendations were added to a missing file on the page "論語"
loaded from "B0001/2"."""
import pathlib

entries = [
    '<marker pos="100,200" page="1" time="2011-03-31 12:00:00" id="1">'
    '\u5b78\u800c &amp; &lt;\u6642\u7fd2&gt;</marker>',
    '<marker pos="30,40" page="2" time="2011-03-31 12:00:05" id="2"/>',
    '<emendation pos="12" page="2" row="3" source="\u8aac" target="\u60a6" time="2011-03-31 12:01:00" id="3"/>',
    '<emendation pos="0" page="1" row="1" source="\u5b50" target="&lt;\u3002&gt;" '
    'time="2011-03-31 12:02:00" id="4"/>',
]
text = ('<markers maxid="5"><article id="B0001/2" title="\u8ad6\u8a9e">' + "".join(entries)
        + '</article></markers>\r\n')

out = pathlib.Path(__file__).resolve().parent.parent / "page/testdata/reader_mark.xml"
out.write_bytes(b"\xff\xfe" + text.encode("utf-16-le"))
