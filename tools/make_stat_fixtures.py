#!/usr/bin/env python3
"""Writes the statistics fixtures of service/server/testdata/stat/ from docs/formats/log_database.md
and docs/formats/stat_csv.md alone, with Python's sqlite3 and csv modules:

  log_YYYY-MM-DD.mdb   daily log databases of 2024-01-29, -30, 02-01, -02 and -03 (no file for
                       01-31), table tblLog as the format page gives it
  keywords_open.csv    KEYWORD as text for the client "Open" over 2024-01-30 .. 2024-02-02
  access_open.csv      ACCESS as text, logType 1, for the client "Open" over the same days

Run it again to rewrite them; --check DIR compares the two CSV files with what it would write."""
import csv
import io
import pathlib
import sqlite3
import sys

SCHEMA = """CREATE TABLE tblLog (
  ID INTEGER PRIMARY KEY,
  LogType INTEGER NOT NULL DEFAULT 0,
  ClientName TEXT NOT NULL DEFAULT '',
  SearchModule TEXT NOT NULL DEFAULT '',
  SubType1 TEXT NOT NULL DEFAULT '',
  SubType2 TEXT NOT NULL DEFAULT '',
  Account TEXT NOT NULL DEFAULT '',
  Date TEXT NOT NULL DEFAULT '',
  Result INTEGER NOT NULL DEFAULT 0
)"""

KW, ED = 0, 1  # keyword rows carry LogType 0 here; editor and search rows 1
# (LogType, ClientName, SearchModule, SubType1, SubType2, Account, time of day, Result) per day.
DAYS = {
    "2024-01-29": [(KW, "Open", "KEYWORD", "", "a", "li", "23:59:59", 100)],
    "2024-01-30": [
        (KW, "Open", "KEYWORD", "", "a", "li", "09:00:00", 2),
        (KW, "Open", "KEYWORD", "", "A", "li", "09:01:00", 1),
        (KW, "Open", "KEYWORD", "", 'x,"y"', "wu", "09:02:00", 4),
        (KW, "Open", "KEYWORD", "", "=cmd|' /C calc'!A0", "wu", "09:03:00", 1),
        (KW, "Other", "KEYWORD", "", "a", "zhao", "09:04:00", 50),
        (KW, "Open", "KEYWORD", "", "two\nlines", "li", "09:05:00", 1),
        (ED, "Open", "修改", "c1", "", "li", "10:00:00", 2),
        (ED, "Open", "TIME", "", "", "li", "10:30:00", 3600),
        (ED, "Open", "基本檢索", "Main", "", "li", "11:00:00", 4),
        (ED, "Open", "列印", "Main", "", "li", "11:05:00", 1),
        (ED, "Other", "編輯檢索", "c1", "", "zhao", "12:00:00", 7),
    ],
    "2024-02-01": [
        (KW, "Open", "KEYWORD", "", "a", "wu", "08:00:00", 3),
        (KW, "Open", "KEYWORD", "", "<b&'", "li", "08:01:00", 2),
        (ED, "Open", "TIME", "", "", "li", "09:00:00", 125),
        (ED, "Open", "基本檢索", "Main", "", "wu", "09:30:00", 1),
        (ED, "Open", "主題檢索", "Branch", "", "wu", "09:31:00", 2),
    ],
    "2024-02-02": [
        (KW, "Open", "KEYWORD", "", "@x", "li", "07:00:00", 1),
        (KW, "Open", "KEYWORD", "", "-1", "wu", "07:01:00", 1),
        (ED, "Open", "統一替換", "", "", "li", "08:00:00", 3),
    ],
    "2024-02-03": [(KW, "Open", "KEYWORD", "", "a", "li", "00:00:00", 100)],
}
RANGE = ["2024-01-30", "2024-02-01", "2024-02-02"]  # the existing days of 01-30 .. 02-02

SEARCH_KINDS = ["主題檢索", "檢索歷史", "基本檢索", "基本檢索--二次檢索", "進階檢索", "瀏覽索引", "進階檢索--二次檢索"]
ACTIONS = ["詳細資訊", "全版影像", "列印", "下載", "E-mail"]


def rows_of_range():
    return [row for day in RANGE for row in DAYS[day]]


def field(value):
    value = str(value)
    return "'" + value if value[:1] in ("=", "+", "-", "@") else value


def csv_text(header, lines):
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\r\n", quoting=csv.QUOTE_MINIMAL)
    out.write(header + "\r\n")
    for line in lines:
        writer.writerow([field(v) for v in line])
    return out.getvalue()


def keyword_csv():
    sums = {}  # insertion-ordered: the first-seen order breaks ties
    for log_type, client, module, _, keyword, _, _, result in rows_of_range():
        if module == "KEYWORD" and client == "Open":
            sums[keyword] = sums.get(keyword, 0) + result
    ranked = sorted(sums.items(), key=lambda item: -item[1])
    return csv_text("關鍵詞,筆數", ranked)


def access_csv():
    items = {}
    for day in RANGE:
        y, m, d = (int(n) for n in day.split("-"))
        for log_type, client, module, sub, _, _, _, result in DAYS[day]:
            if log_type != 1 or client != "Open" or module not in SEARCH_KINDS + ACTIONS:
                continue
            counts = items.setdefault((sub, "%d-%d-%d" % (y, m, d)), {})
            counts[module] = counts.get(module, 0) + result
    lines = []
    for (sub, day), counts in sorted(items.items(), key=lambda item: (item[0][0].lower(), item[0][1].lower())):
        kinds = [counts[k] if k in counts else "" for k in SEARCH_KINDS]
        lines.append(["Open", sub, day] + kinds + [counts.get(a, 0) for a in ACTIONS])
    header = "ClientName,Subsidiary,時間," + ",".join(SEARCH_KINDS) + ",詳細資訊,全版影像,列印,下載,E-mail"
    return csv_text(header, lines)


def write_databases(out):
    for day, rows in DAYS.items():
        path = out / ("log_%s.mdb" % day)
        path.unlink(missing_ok=True)
        with sqlite3.connect(path) as db:
            db.execute(SCHEMA)
            db.executemany("INSERT INTO tblLog (LogType, ClientName, SearchModule, SubType1, SubType2, Account, "
                           "Date, Result) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                           [r[:6] + (day + " " + r[6],) + r[7:] for r in rows])
        db.close()


def main():
    out = pathlib.Path(__file__).resolve().parent.parent / "service/server/testdata/stat"
    texts = {"keywords_open.csv": keyword_csv(), "access_open.csv": access_csv()}
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        folder = pathlib.Path(sys.argv[2])
        bad = [n for n, t in texts.items() if (folder / n).read_bytes() != t.encode("utf-8")]
        print("differs: " + ", ".join(bad) if bad else "ok")
        return 1 if bad else 0
    out.mkdir(parents=True, exist_ok=True)
    write_databases(out)
    for name, text in texts.items():
        (out / name).write_bytes(text.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
