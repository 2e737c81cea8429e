#!/usr/bin/env python3
"""Writes the golden files of the book store's result documents and book lists from their page
in docs/formats/ (result_documents.md), independently of the C++ code. Each file is the
document's UTF-16 text saved as UTF-8 (no byte-order mark), so that it reads and diffs as text.

The library they describe: database 1 holds book A with chapters c1 and c2, database 2 book B
with chapter c1. A's DOI and title carry every character XML must escape.

- result_books.txt: a catalogue search answer listing A and B;
- result_hits.txt: a per-hit answer for (A/c1, 3), (A/c2, 1), (B/c1, 2);
- books_doi.txt, books_with_titles.txt: the two book lists of A, B and a deleted book;
- toc_matched.txt: the matching chapters of A for a word of c2 only.

Usage: python3 make_result_golden.py   (in this folder)
"""

BOOK_A = {"doi": "LY&'\"<>", "title": "論語 'x' \"y\" <z> & w", "id": 0}
BOOK_B = {"doi": "MZ", "title": "孟子", "id": 40000000}
CHAPTERS = {
    "A/c1": {"book": BOOK_A, "entry": "c1", "position": "卷一<上>", "title": "學而 & 時習"},
    "A/c2": {"book": BOOK_A, "entry": "c2", "position": "卷一", "title": "為政"},
    "B/c1": {"book": BOOK_B, "entry": "c1", "position": "", "title": "梁惠王"},
}

HEAD = '<?xml version="1.0" encoding="UTF-16"?>\r\n<data>\r\n'
TAIL = "</data>\r\n"


def text(value):
    return value.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def attribute(value):
    return text(value).replace("'", "&apos;").replace('"', "&quot;")


def data_of(book):
    """A book's catalogue record as the test adds it: the title element, escaped."""
    return "<title>" + text(book["title"]) + "</title>"


def result_element(params, total, match):
    """The result element of a request whose parameters arrive in order, none of them filters."""
    values = dict(params)
    number = max(int(values.get("number", "0")), 1)
    computed = [("libsize", "0"), ("total", str(total)),
                ("__page", str(int(values.get("start", "0")) // number + 1)),
                ("__totalpage", str((total + number - 1) // number)), ("match", str(match)),
                ("classtype", ""), ("classify", "")]
    pairs = list(params)
    for name, value in computed:  # a parameter already there keeps its place
        for i, (present, _) in enumerate(pairs):
            if present == name:
                pairs[i] = (name, value)
                break
        else:
            pairs.append((name, value))
    return ("<result  " + "".join(" %s='%s' " % (n, attribute(v)) for n, v in pairs) +
            " decode='' />\r\n")


def result_books():
    params = [("request", "ZPM_SEARCH"), ("start", "0"), ("number", "10")]
    items = "".join("<item metadata_id='%d' doi='%s' pos='%d'>%s</item>" %
                    (book["id"], attribute(book["doi"]), rank, data_of(book))
                    for rank, book in enumerate([BOOK_A, BOOK_B], 1))
    return HEAD + "<classname>全部圖書</classname>" + result_element(params, 2, 0) + items + TAIL


def section(key, rank, matches):
    chapter = CHAPTERS[key]
    doi = chapter["book"]["doi"] + "/" + chapter["entry"]
    return ("<section DOI='%s' pos='%d'><position>%s</position><title>%s</title><match>%d</match></section>"
            % (attribute(doi), rank, text(chapter["position"]), text(chapter["title"]), matches))


def result_hits():
    params = [("request", "ZPM_FTR.ARTICLE_LIST"), ("match", "1"), ("start", "0"), ("number", "10")]
    items = ("<item>" + data_of(BOOK_A) + section("A/c1", 1, 3) + section("A/c2", 2, 1) + "</item>" +
             "<item>" + data_of(BOOK_B) + section("B/c1", 3, 2) + "</item>")
    return HEAD + "<classname>全部圖書</classname>" + result_element(params, 3, 6) + items + TAIL


def books_doi():
    return "<books>" + "".join("<book doi='%s' />" % attribute(b["doi"]) for b in [BOOK_A, BOOK_B]) + "</books>"


def books_with_titles():
    return ("<books>" + "".join("<book doi='%s' title='%s' />" % (attribute(b["doi"]), attribute(b["title"]))
                                for b in [BOOK_A, BOOK_B]) + "</books>")


def toc_matched():
    return "<chapters><chapter doi='%s'/></chapters>" % attribute(BOOK_A["doi"] + "/c2")


def main():
    for name, maker in [("result_books.txt", result_books), ("result_hits.txt", result_hits),
                        ("books_doi.txt", books_doi), ("books_with_titles.txt", books_with_titles),
                        ("toc_matched.txt", toc_matched)]:
        with open(name, "wb") as out:
            out.write(maker().encode("utf-8"))


if __name__ == "__main__":
    main()
