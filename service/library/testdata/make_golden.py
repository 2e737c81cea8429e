#!/usr/bin/env python3
"""Writes the golden files of the local library's store folder from their pages in docs/formats/
(dbinfo_xml.md, mapping_xml.md), independently of the C++ code:

- dbinfo_new_store.xml: the database list a new store gets when database 1 is created;
- mapping_sample.xml: a book-file mapping that the reader's tests read;
- book_table_schemas.txt: the schema texts of the two book tables, one a line (UTF-8).

Usage: python3 make_golden.py   (in this folder)
"""

BOM = b"\xff\xfe"


def utf16_file(text):
    """A text file as the store writes them: the mark FF FE, then UTF-16LE units."""
    return BOM + text.encode("utf-16-le")


def element(name, attributes):
    """An empty element: attributes in the given order, double quotes, a blank before "/>"."""
    return "<" + name + "".join(' %s="%s"' % pair for pair in attributes) + " />"


def dbinfo_new_store():
    item = element("item", [("id", "1"), ("name", "dbBook1"), ("des", "基本庫")])
    return utf16_file("<database>" + item + "</database>")


def mapping_sample():
    # media: "DISK" in any letter case is 1; anything else, or no attribute, is 2.
    text = ('<?xml version="1.0" encoding="UTF-16"?>\r\n'
            "<mapping>\r\n"
            '  <book id="10.9999/A" file="books/a.okb" media="DISK"/>\r\n'
            '  <book id="10.9999/B" file="books/b.okb" media="disk"/>\r\n'
            '  <book id="10.9999/C" file="books/c.okb" media="net"/>\r\n'
            "  <group>\r\n"
            '    <book id="10.9999/D" file="d &amp; e.okb"/>\r\n'
            "  </group>\r\n"
            '  <book id="10.9999/A" file="books/a2.okb" media="Disk"/>\r\n'
            "</mapping>\r\n")
    return utf16_file(text)


METADATA = [
    ("DOI", "WSTRING", "YES", "SORT"),
    ("metadataID", "IDENTITY", "YES", "NONE"),
    ("classify_PMWT", "WSTRING", "NO", "CLASSIFY_SINGLE"),
    ("PXZD", "WSTRING", "NO", "SORT"),
    ("SortData", "DWORD", "NO", "NONE"),
    ("data", "WSTRING", "NO", "NONE"),
    ("index", "WSTRING", "NO", "KDU_FST_FILE | KDU_FTR_XML_DATA "),
    ("title", "WSTRING", "NO", "NONE"),
]
CONTENT = [
    ("DOI", "WSTRING", "YES", "SORT"),
    ("Content_id", "IDENTITY", "YES", "NONE"),
    ("classify_PMWT", "WSTRING", "NO", "CLASSIFY_SINGLE"),
    ("mime", "WSTRING", "NO", "NONE"),
    ("position", "WSTRING", "NO", "NONE"),
    ("title", "WSTRING", "NO", "NONE"),
    ("chapter", "WSTRING", "NO", "NONE"),
    ("index", "WSTRING_STORAGE_NONE", "NO", "KDU_FST_FILE | KDU_FTR_USE_PUNCTURE "),
    ("index_np", "WSTRING_STORAGE_NONE", "NO", "KDU_FST_FILE | KDU_FTR_USE_PUNCTURE "),
    ("metadataID", "DWORD", "NO", "SORT"),
]


def schema(columns):
    names = ("name", "type", "key", "indextype")
    return ("<table>" + "".join(element("column", list(zip(names, c)) + [("cache", "NONE")]) for c in columns)
            + "</table>")


def main():
    with open("dbinfo_new_store.xml", "wb") as f:
        f.write(dbinfo_new_store())
    with open("mapping_sample.xml", "wb") as f:
        f.write(mapping_sample())
    with open("book_table_schemas.txt", "w", encoding="utf-8", newline="\n") as f:
        f.write(schema(METADATA) + "\n" + schema(CONTENT) + "\n")


if __name__ == "__main__":
    main()
