#!/usr/bin/env python3
"""Checks with xmllint that every XML file the program folder ships is well-formed.

The shipped files are config.xml in the root and every .xml, .xsl and .xslt file below etc/,
res/, data/ and xslt/. Exits non-zero, naming the files, when one is not well-formed, when
xmllint is missing, or when no file is found at all.
"""
import pathlib
import shutil
import subprocess
import sys

FOLDERS = ("etc", "res", "data", "xslt")
SUFFIXES = (".xml", ".xsl", ".xslt")


def shipped_files(root):
    files = [root / "config.xml"] if (root / "config.xml").is_file() else []
    for folder in FOLDERS:
        base = root / folder
        if base.is_dir():
            files += sorted(p for p in base.rglob("*") if p.is_file() and p.suffix.lower() in SUFFIXES)
    return files


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    xmllint = shutil.which("xmllint")
    if xmllint is None:
        print("xmllint is missing (libxml2-utils)", file=sys.stderr)
        return 2
    files = shipped_files(root)
    if not files:
        print(f"no shipped XML files under {root}", file=sys.stderr)
        return 2
    bad = [f for f in files
           if subprocess.run([xmllint, "--noout", "--nonet", str(f)], capture_output=True).returncode != 0]
    for f in bad:
        print(f"not well-formed: {f.relative_to(root)}", file=sys.stderr)
    print(f"{len(files) - len(bad)} of {len(files)} shipped XML files are well-formed")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
