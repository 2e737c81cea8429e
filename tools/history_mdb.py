#!/usr/bin/env python3
"""The saved-history database "history.mdb" from docs/formats/history_mdb.md alone, with
Python's own sqlite3 module.

  history_mdb.py make   writes service/server/testdata/history_golden.mdb: the table and
                        three rows of the old kind, with plain-text passwords.
  history_mdb.py dump PATH
                        prints the table's declaration, then one JSON line per row in name
                        order: name, the password (a hash shown as "argon2id" when it has the
                        marker and the form "$argon2id$v=19$m=..,t=..,p=..$salt$digest"),
                        timeCreate and content.
"""
import json
import pathlib
import re
import sqlite3
import sys

SCHEMA = ("CREATE TABLE tblHistory (name TEXT PRIMARY KEY NOT NULL, password TEXT NOT NULL, "
          "timeCreate TEXT NOT NULL, content TEXT NOT NULL DEFAULT '')")
HASH = re.compile(r"^\$argon2id\$v=19\$m=\d+,t=\d+,p=\d+\$[A-Za-z0-9+/]+\$[A-Za-z0-9+/]+$")

ROWS = [
    # A list of two searches, the second with a filter and values that need escaping.
    ("old1", "pa'ss", "2010-05-06 07:08:09",
     "<items password='pa&apos;ss'>"
     "<item expr='abc' sdate='' edate=''  total='3' ></item>"
     "<item expr='x&amp;y&apos;' sdate='2001-01-01' edate='2002-12-31'  total='7' >"
     "<filter type='lib' value='1' /></item></items>"),
    # Content that is not XML.
    ("bad1", "pw", "2011-01-02 03:04:05", "<items><item"),
    # An empty list, saved with an empty password.
    ("empty", "", "2012-12-12 12:12:12", "<items password=''></items>"),
]


def make():
    path = pathlib.Path(__file__).resolve().parent.parent / "service/server/testdata/history_golden.mdb"
    path.unlink(missing_ok=True)
    db = sqlite3.connect(path)
    db.execute(SCHEMA)
    db.executemany("INSERT INTO tblHistory (name, password, timeCreate, content) VALUES (?, ?, ?, ?)", ROWS)
    db.commit()
    db.execute("VACUUM")
    db.close()


def dump(path):
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    print(db.execute("SELECT sql FROM sqlite_schema WHERE name = 'tblHistory'").fetchone()[0])
    for name, password, time_create, content in db.execute(
            "SELECT name, password, timeCreate, content FROM tblHistory ORDER BY name"):
        if password.startswith("$argon2id$"):
            password = "argon2id" if HASH.match(password) else "malformed hash"
        print(json.dumps([name, password, time_create, content], ensure_ascii=True))
    db.close()


if __name__ == "__main__":
    if sys.argv[1:] == ["make"]:
        make()
    elif len(sys.argv) == 3 and sys.argv[1] == "dump":
        dump(sys.argv[2])
    else:
        sys.exit(__doc__)
