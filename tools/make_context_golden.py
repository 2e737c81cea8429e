#!/usr/bin/env python3
"""Writes page/testdata/context.xml and context_written.xml from docs/formats/context_xml.md
alone: a settings file with the colour schemes of code pages 936 and 950 and the layout faces,
and the same file after cjkb_font "Noto Sans CJK SC" was set on //config/layout.
With --check the committed files are compared instead, and any difference fails."""
import pathlib
import sys

NAMES = ["forground", "bk", "frame", "select", "select_bk", "match", "match_bk",
         "title", "title_bk", "zhuwen", "zhuwen_bk", "zhuhao", "zhuhao_bk"]


def item(normal, text, image, colours):
    attrs = [f'normal="{normal}"', f'text="{text}"', f'image="{image}"']
    attrs += [f'{name}="{value}"' for name, value in zip(NAMES, colours) if value is not None]
    return "      <item " + " ".join(attrs) + "/>"


classic = ["000000", "FFFFFF", "808080", "FFFFFF", "000080", "FF0000", "FFFF00",
           "000000", "FFFFFF", "0000FF", "FFFFFF", "800000", "FFFFFF"]
night = ["E0E0E0", "001020", "606060", "000000", "C0C0C0", "FFFF00", "800000",
         "FFFFFF", "001020", "80C0FF", "001020", "FF8080", "001020"]
# Scheme of code page 950: "FFFFF" is five digits and reads as black; zhuhao_bk is missing.
paper = ["102030", "F0E8D0", "FFFFF", "FFFFFF", "303030", "C00000", "FFE0E0",
         "102030", "F0E8D0", "204080", "F0E8D0", "800000", None]


def document(layout):
    lines = ['<?xml version="1.0"?>',
             "<config>",
             f"  <layout {layout}/>",
             "  <combo>",
             '    <items id="1019" lang="936" default="1">',
             item(0, "经典", 1, classic),
             item(1, "夜读", 2, night),
             "    </items>",
             '    <items id="1019" lang="950" default="5">',
             item(0, "經典", 3, paper),
             "    </items>",
             "  </combo>",
             "</config>"]
    return "".join(line + "\r\n" for line in lines)


out = pathlib.Path(__file__).resolve().parent.parent / "page/testdata"
check = "--check" in sys.argv[1:]
status = 0
for name, layout in [("context.xml", 'font="Noto Serif CJK SC"'),
                     ("context_written.xml", 'font="Noto Serif CJK SC" cjkb_font="Noto Sans CJK SC"')]:
    data = b"\xff\xfe" + document(layout).encode("utf-16-le")
    if not check:
        out.mkdir(exist_ok=True)
        (out / name).write_bytes(data)
    elif (out / name).read_bytes() != data:
        print(f"{name} differs from its writer")
        status = 1
sys.exit(status)
