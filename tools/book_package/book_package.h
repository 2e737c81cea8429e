// A book package in memory (its catalogue record, chapters and resources) and the entries it
// is written as: the entry names and bytes that the store's import and readers look up.
// Both package writers (package_writers.h) take the same entries, so a ".pkg" and a ".pkg2"
// of one book hold the same bytes under the same names.
//
// Pure functions of their input; any thread may call them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cstring.h"

// The entry that names the package's kind.
inline constexpr char16_t kPackageTypeEntry[] = u"__OKB.TYPE";
// The type words of "__OKB.TYPE": a text-only package keeps its pictures in the image
// package beside it.
inline constexpr char16_t kPackageTypeText[] = u"__OKB.TEXT";
inline constexpr char16_t kPackageTypeImage[] = u"__OKB.IMAGE";

// The chapter types the store takes in.
inline constexpr char16_t kMediaDocument[] = u"text/x-okb-document";
inline constexpr char16_t kMediaToc[] = u"text/x-okb-toc";

// One chapter: its entry name (the part of its DOI after the book's DOI and "/"), its type,
// its title in the manifest and its markup, stored as a text entry.
struct CBookChapter {
  CString entryName;
  CString mediaType;
  CString title;
  CString markup;
};

// Any further entry, stored byte for byte (pictures, part tables, snippet texts, stored
// converted texts, the term table).
struct CBookResource {
  CString name;
  std::vector<uint8_t> bytes;
};

struct CBookPackage {
  CString doi;
  // The catalogue record: an element "//book/metadata" whose attribute DOI is doi.
  CString metadataXml;
  // The text of "__OKB.TYPE"; empty writes no such entry.
  CString packageType;
  std::vector<CBookChapter> chapters;
  std::vector<CBookResource> resources;
};

// The fields of a simple catalogue record.
struct CBookMetadata {
  CString doi;
  CString title;
  CString creator;
  // The class path in the scheme "PMWT" ("經部/詩類"); empty writes no subject.
  CString classPath;
  // The sort text ("PXZD"); empty writes none.
  CString sortKey;
};

// One named entry of a package file.
struct CPackageEntry {
  CString name;
  std::vector<uint8_t> bytes;
};

// One part of a resource entry with a part table.
struct CResourcePart {
  uint32_t id = 0;
  std::vector<uint8_t> bytes;
};

// "<book><metadata DOI=…><title>…</title><creator>…</creator><subject type="PMWT">…</subject>
// <PXZD>…</PXZD></metadata></book>", every value escaped; empty creator, class and sort text
// leave their element out.
CString MakeBookMetadataXml(const CBookMetadata& metadata);

// The chapter markup of a title and plain paragraphs, in the form of "text/x-okb-document":
// "<section><title>…</title><p><sb type='B'/>…</p>…</section>", texts escaped. Each
// paragraph's main-text milestone puts its text in the index. *textStarts, when given, gets
// the offset of the title's text and then of each paragraph's text in the markup.
CString MakeChapterMarkup(const CString& title, const std::vector<CString>& paragraphs,
                          std::vector<int>* textStarts = nullptr);

// The entry name of a book's table of contents, as readers ask for it ("DOI/__TOC").
inline constexpr char16_t kTocEntryName[] = u"__TOC";

// Sets the book's table of contents: the chapter kTocEntryName of type kMediaToc holding
// "<toc><chapter id='…' title='…'/>…</toc>", one element per chapter of type kMediaDocument in
// the book's order, values escaped; it replaces the one the book had.
void SetTableOfContents(CBookPackage* book);

// The bytes of a text entry: FF FE, then the text in UTF-16LE.
std::vector<uint8_t> TextEntryBytes(const CString& text);

// A resource entry holding parts: u32 count, then {u32 id; u32 offset; u32 length} per part,
// then the parts' bytes in order, each offset counted from the entry's first byte.
std::vector<uint8_t> MakePartTable(const std::vector<CResourcePart>& parts);

// The image package of a text-only book (every e-book is one): the store reads such a book's
// resources, its page table too, from the package of type kPackageTypeImage beside it, all but
// the "__GAIJI" glyph entries. Moves those resources of *book into a package of the book's DOI
// and record with no chapters; entries named "chapter:suffix" (pages, snippets) are read as
// documents and stay.
CBookPackage SplitImagePackage(CBookPackage* book);

// The chapter's DOI: the book's DOI, "/", the entry name.
CString ChapterDoi(const CBookPackage& book, const CBookChapter& chapter);

// The entries of the book in writing order: "__OKB.TYPE" (when set), "metadata", "manifest"
// (one item per chapter with id, media-type and title), the chapters, the resources.
// status::kOk, or status::kBadParameter with *entries empty when the book is not sound: an
// empty DOI, a record that is not XML or whose "//book/metadata" DOI differs, a chapter
// without type, an entry name empty, longer than MAX_ITEM_NAME_LENGTH or used twice (ASCII
// case ignored, as the readers look names up).
int MakePackageEntries(const CBookPackage& book, std::vector<CPackageEntry>* entries);
