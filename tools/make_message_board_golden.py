#!/usr/bin/env python3
"""Writes service/server/testdata/message_board.xml from docs/formats/message_xml.md alone:
the board after two messages were added to a missing file, "a<b" at 2011-03-31 12:00:00 and
then "新" at 2011-03-31 12:00:05, and message 1 deleted after a third, "c", at 12:00:09."""
import pathlib

first_write = ("<message maxID='1'>\r\n"
               "<item id='1' title='a\u3008b' time='2011-03-31 12:00:00' /></message>")
# Every later write is the parsed board written out again: double quotes, empty elements
# closed with "/>", white space between items kept, CR LF after the document element.
after_second = ('<message maxID="2"><item id="2" title="\u65b0" time="2011-03-31 12:00:05"/>\r\n'
                '<item id="1" title="a\u3008b" time="2011-03-31 12:00:00"/></message>\r\n')
after_delete = ('<message maxID="3"><item id="3" title="c" time="2011-03-31 12:00:09"/>'
                '<item id="2" title="\u65b0" time="2011-03-31 12:00:05"/>\r\n</message>\r\n')

out = pathlib.Path(__file__).resolve().parent.parent / "service/server/testdata"
for name, text in [("message_board_1.xml", first_write), ("message_board_2.xml", after_second),
                   ("message_board_3.xml", after_delete)]:
    (out / name).write_bytes(b"\xff\xfe" + text.encode("utf-16-le"))
