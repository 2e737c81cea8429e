/*
 * Works out which entries of a result list a page shows and what rank they carry, and builds the
 * XML elements for them, with no state kept between calls.
 */
#include "service/library/result_document.h"

#include <algorithm>

#include "common/xml_escape.h"

CResultPage PageOfList(int start, int number, size_t listSize) {
  // The sign is tested before the cast: a negative int turned into size_t would be huge and select
  // the end of the list instead of its front.
  const size_t first = start <= 0 ? 0 : std::min(static_cast<size_t>(start), listSize);
  // first is at most listSize, so the subtraction cannot wrap. Start 20, number 10 and 25 entries
  // give min(10, 5) = 5.
  const size_t count = number <= 0 ? 0 : std::min(static_cast<size_t>(number), listSize - first);
  return {first, count};
}

int64_t EntryRank(int start, size_t index) {
  // Both terms are widened before the sum, so a start of INT_MAX still gets a correct rank.
  return static_cast<int64_t>(std::max(start, 0)) + static_cast<int64_t>(index) + 1;
}

CString ClassNameXml(const CString& className) {
  return u"<classname>" + EscapeXmlText(className.view()) + u"</classname>";
}

CString CatalogueItemXml(int bookId, const CString& doi, int64_t rank, const CString& data) {
  return FormatText(u"<item metadata_id='%d' doi='%s' pos='%I64d'>", bookId, EscapeXmlAttribute(doi.view()), rank) +
         data + u"</item>";
}

CString SectionHeadXml(const CString& doi, int64_t rank, const CString& position, const CString& title) {
  return FormatText(u"<section DOI='%s' pos='%I64d'><position>%s</position><title>%s</title>",
                    EscapeXmlAttribute(doi.view()), rank, EscapeXmlText(position.view()), EscapeXmlText(title.view()));
}

CString SectionMatchXml(int matchCount) { return FormatText(u"<match>%d</match>", matchCount); }

CString BookEntryXml(const CString& doi) { return u"<book doi='" + EscapeXmlAttribute(doi.view()) + u"' />"; }

CString BookEntryXml(const CString& doi, const CString& title) {
  return u"<book doi='" + EscapeXmlAttribute(doi.view()) + u"' title='" + EscapeXmlAttribute(title.view()) + u"' />";
}

CString TocEntryXml(const CString& doi) { return u"<chapter doi='" + EscapeXmlAttribute(doi.view()) + u"'/>"; }
