// The pieces of the book store's search result documents and book lists: the document frame,
// the page of a result list, and the entry elements. Attribute values are escaped for
// attributes and position and title texts for element content; a book's "data" and the
// context snippets are markup and go in as they are. All pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cstring.h"

// The start of every search document: the declaration with "UTF-16" and no blank before
// "?>", CR LF, "<data>", CR LF.
inline constexpr char16_t kSearchDocumentHead[] = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<data>\r\n";
// Its end.
inline constexpr char16_t kSearchDocumentTail[] = u"</data>\r\n";

// One page of a result list: the entries first to first + count - 1.
struct CResultPage {
  size_t first = 0;
  size_t count = 0;
};

// The page that "start" and "number" ask for in a list of listSize entries, kept inside the
// list: start is clamped to [0, listSize] and number to [0, listSize - start], so a negative
// or huge value never reads outside it.
CResultPage PageOfList(int start, int number, size_t listSize);

// The rank of the entry at index of a page that begins at start: start + index + 1, with a
// negative start counted as 0.
int64_t EntryRank(int start, size_t index);

// "<classname>" and the escaped name, "</classname>".
CString ClassNameXml(const CString& className);

// "<item metadata_id='id' doi='doi' pos='rank'>" data "</item>".
CString CatalogueItemXml(int bookId, const CString& doi, int64_t rank, const CString& data);

// "<section DOI='doi' pos='rank'><position>…</position><title>…</title>"; the caller adds
// the match count (SectionMatchXml), the snippets and "</section>".
CString SectionHeadXml(const CString& doi, int64_t rank, const CString& position, const CString& title);
// "<match>count</match>".
CString SectionMatchXml(int matchCount);
inline constexpr char16_t kSectionTail[] = u"</section>";

// "<book doi='doi' />", and with a title "<book doi='doi' title='title' />".
CString BookEntryXml(const CString& doi);
CString BookEntryXml(const CString& doi, const CString& title);

// "<chapter doi='doi'/>".
CString TocEntryXml(const CString& doi);
