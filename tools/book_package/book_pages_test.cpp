/*
 * Checks the paged layout by reading it back from the outside: the page table is decoded byte by
 * byte, each page is parsed as XML, and every offset found there is looked up in the chapter's
 * markup. The main test goes on to split off the image package from the same book. A second test
 * covers the table of contents of a book that has paged chapters behind a plain one.
 */
#include "tools/book_package/book_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "common/code_points.h"
#include "common/number_text.h"
#include "common/xml_access.h"
#include "common/xml_escape.h"
#include "platform/byte_order.h"
#include "platform/utf.h"

namespace {

// One decoded row of the page table, with its string offsets already resolved.
struct CTableEntry {
  CString pageId;
  CString chapter;
  int start;
};

// The page table read as docs/formats/page_table.md gives it.
std::vector<CTableEntry> ReadTable(const std::vector<uint8_t>& bytes) {
  EXPECT_EQ(orvi::LoadLE32(bytes.data()), 0x11112223u);
  const uint32_t count = orvi::LoadLE32(bytes.data() + 4);
  // The strings follow a 12-byte header and one 16-byte row per page, so with three pages they
  // start at 12 + 48 = 60.
  const uint8_t* strings = bytes.data() + 12 + 16 * count;
  const auto text = [&](uint32_t offset) {
    std::u16string read;
    // Reads little-endian units up to a zero unit. Stepping by two keeps the test on whole units,
    // so a zero high byte next to a zero low byte of the following unit does not end the text.
    for (const uint8_t* at = strings + offset; at[0] != 0 || at[1] != 0; at += 2) read += char16_t(at[0] | at[1] << 8);
    return CString(read);
  };
  std::vector<CTableEntry> entries;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* record = bytes.data() + 12 + 16 * i;
    // The third word of each row points to a text that has to be empty.
    EXPECT_EQ(text(orvi::LoadLE32(record + 8)), CString()) << i;
    entries.push_back({text(orvi::LoadLE32(record)), text(orvi::LoadLE32(record + 4)),
                       static_cast<int>(orvi::LoadLE32(record + 12))});
  }
  return entries;
}

CString TextOfEntry(const std::vector<uint8_t>& bytes) {
  EXPECT_GE(bytes.size(), 2u);
  // Skips the two-byte mark and counts the remaining bytes in units.
  return CString(orvi::LoadUtf16LE(bytes.data() + 2, (bytes.size() - 2) / 2));
}

// A paragraph that fills more than one column, with markup characters and a character above
// U+FFFF standing across the first column's end; and enough short ones for a second page.
TEST(BookPagesTest, EveryColumnStartsWhereItsTextStandsInTheMarkup) {
  // Seventeen characters stand before U+20000, so it is the 18th and last that fits the first
  // column, while its two units are the 18th and 19th. A break that counted units would cut the
  // pair.
  const CString longParagraph = u"子曰：<學>而時習之，不亦說乎？朋" + CString(u"\U00020000") + u"遠方來&不亦樂乎";
  std::vector<CString> paragraphs = {longParagraph};
  // One title column, two for the long paragraph and these twelve make 15, so the first chapter
  // needs pages of 12 and 3 columns.
  for (int i = 0; i < 12; ++i) paragraphs.push_back(u"有子曰" + IntToText(i));
  CBookPackage book;
  AddPagedChapters(&book, {{u"學而 & 序", paragraphs}, {u"為政", {u"子曰：為政以德。"}}});

  ASSERT_EQ(book.chapters.size(), 2u);
  EXPECT_EQ(book.chapters[0].entryName, CString(u"c1"));
  EXPECT_EQ(book.chapters[0].markup, MakeChapterMarkup(u"學而 & 序", paragraphs));
  std::vector<CString> names;
  for (const CBookResource& resource : book.resources) names.push_back(resource.name);
  // Page numbers do not restart with a chapter: the second chapter's only page is p3. The page
  // table comes after the pages.
  EXPECT_EQ(names, (std::vector<CString>{u"c1:p1", u"c1:p2", u"c2:p3", u"__PAGE_INFO"}));

  const std::vector<CTableEntry> table = ReadTable(book.resources.back().bytes);
  ASSERT_EQ(table.size(), 3u);
  int columns = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    // Row i and resource i describe the same page, because the pages were added in the order of
    // the rows and stand before every other resource.
    const CString& markup = table[i].chapter == u"c1" ? book.chapters[0].markup : book.chapters[1].markup;
    EXPECT_EQ(table[i].pageId, u"p" + IntToText(static_cast<int>(i) + 1));
    const CXmlDocumentPtr page = LoadXmlString(TextOfEntry(book.resources[i].bytes).view());
    ASSERT_NE(page, nullptr) << i;
    EXPECT_EQ(page->GetDocumentElement().GetAttribute(u"no"), IntToText(static_cast<int>(i) + 1));
    const std::vector<CXmlNode> segments = page->SelectNodes(u"/page/block[@type='vtext']/row/segment");
    ASSERT_FALSE(segments.empty()) << i;
    // The table's start must equal the offset that the page itself gives for its first column.
    EXPECT_EQ(TextToInt(segments.front().SelectSingleNode(u"__offset").GetAttribute(u"value")), table[i].start);
    for (const CXmlNode& segment : segments) {
      const int start = TextToInt(segment.SelectSingleNode(u"__offset").GetAttribute(u"value"));
      const CString text = segment.GetText();
      EXPECT_LE(CountCodePoints(text.view()), kColumnCells);
      // A column ending in a high surrogate would mean that a pair was split over two columns.
      EXPECT_FALSE(orvi::IsHighSurrogateUnit(text.view().back())) << text.ToUtf8();
      const CString escaped = EscapeXmlText(text.view());
      // Offsets count in escaped markup, so the column's text is escaped before it is compared
      // with the markup at that place.
      EXPECT_EQ(markup.Mid(start, escaped.GetLength()), escaped) << text.ToUtf8();
      ++columns;
    }
  }
  // The title, the long paragraph in two columns, twelve short ones; the second chapter's two.
  EXPECT_EQ(columns, 1 + 2 + 12 + 2);
  EXPECT_EQ(table[2].chapter, CString(u"c2"));

  // As a text-only book, the page table goes to its image package; the pages stay.
  book.doi = u"lunyu";
  // Another resource whose name begins with two underscores: it has to stay with the text, so the
  // split may not go by that prefix.
  book.resources.push_back({u"__gaiji_1", {1}});
  // Takes the page table out of the book and returns it in a package of its own with the same DOI.
  // The names listed below show that nothing else left the book.
  const CBookPackage images = SplitImagePackage(&book);
  EXPECT_EQ(images.doi, CString(u"lunyu"));
  EXPECT_EQ(images.packageType, CString(kPackageTypeImage));
  EXPECT_TRUE(images.chapters.empty());
  ASSERT_EQ(images.resources.size(), 1u);
  EXPECT_EQ(images.resources[0].name, CString(u"__PAGE_INFO"));
  names.clear();
  for (const CBookResource& resource : book.resources) names.push_back(resource.name);
  EXPECT_EQ(names, (std::vector<CString>{u"c1:p1", u"c1:p2", u"c2:p3", u"__gaiji_1"}));
}

}  // namespace

// The table of contents lists the document chapters only, their titles as the tree reads them.
TEST(BookPagesTest, TheTableOfContentsListsEveryDocumentChapterInOrder) {
  CBookPackage book;
  // Counts as the first chapter, so the paged ones become c2 and c3, but it is no document chapter
  // and must not be listed.
  book.chapters.push_back({u"preface", u"text/plain", u"序", u""});
  AddPagedChapters(&book, {{u"學而 & <序>", {u"子曰"}}, {u"為政", {u"子曰：為政以德。"}}});
  AddTableOfContents(&book);

  ASSERT_EQ(book.chapters.size(), 4u);
  EXPECT_EQ(book.chapters.back().entryName, CString(u"__TOC"));
  EXPECT_EQ(book.chapters.back().mediaType, CString(kMediaToc));
  const CXmlDocumentPtr toc = LoadXmlString(book.chapters.back().markup.view());
  ASSERT_NE(toc, nullptr) << book.chapters.back().markup.ToUtf8();
  std::vector<CString> entries;
  for (const CXmlNode& chapter : toc->SelectNodes(u"//toc/chapter")) {
    entries.push_back(chapter.GetAttribute(u"id") + u"=" + chapter.GetAttribute(u"title"));
  }
  // The parser undoes the escapes, so the title compares equal to the one given.
  EXPECT_EQ(entries, (std::vector<CString>{u"c2=學而 & <序>", u"c3=為政"}));
}
