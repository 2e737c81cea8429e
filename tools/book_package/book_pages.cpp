/*
 * Lays chapters out as vertical pages and adds the markup, the pages and the page table to a book.
 * For each chapter AddPagedChapters first makes the markup, which yields the offset of the title
 * and of each paragraph, then AppendColumns cuts those texts into columns that remember their own
 * markup offset. The columns are dealt out in page-sized groups: PageXml draws each group and a
 * CPageEntry notes where it starts. The page list runs on across chapters, and PageTableBytes
 * turns it into the last resource once it is complete.
 */
#include "tools/book_package/book_pages.h"

#include <string>

#include "common/code_points.h"
#include "common/xml_escape.h"
#include "platform/byte_order.h"
#include "tools/book_package/column_breaks.h"

namespace {

constexpr uint32_t kPageTableMagic = 0x11112223;
constexpr char16_t kPageTableEntry[] = u"__PAGE_INFO";
// The grid in page units: a margin round the columns, the column width and the cell height.
constexpr int kMargin = 20;
constexpr int kColumnWidth = 40;
constexpr int kSegmentInset = 5;
constexpr int kCellHeight = 26;
// 2 * 20 + 12 * 40 = 520 units.
constexpr int kPageWidth = 2 * kMargin + kPageColumns * kColumnWidth;
// 2 * 20 + 18 * 26 = 508 units.
constexpr int kPageHeight = 2 * kMargin + kColumnCells * kCellHeight;

// One column of a page: its characters and the markup offset of the first.
struct CColumn {
  CString text;
  int start = 0;
};

// One row of the page table: start is the markup offset of the page's first column.
struct CPageEntry {
  CString pageId;
  CString chapter;
  int start = 0;
};

CString Number(int n) { return CString::FromUtf8(std::to_string(n)); }

// The text broken into columns of at most kColumnCells characters; textStart is the text's
// offset in the markup, where it stands escaped.
void AppendColumns(const CString& text, int textStart, std::vector<CColumn>* columns) {
  const std::u16string_view units = text.view();
  for (const std::u16string_view column : BreakIntoColumns(units, kColumnCells)) {
    // The columns are slices of the same buffer, so the pointer difference is the column's index
    // in units. This holds only while BreakIntoColumns returns views into its argument and not
    // copies.
    const auto at = static_cast<size_t>(column.data() - units.data());
    // Escaping makes the markup longer than the text, so the text before the column is escaped
    // just to measure it. In "a&b" a column starting at index 2 lies behind "a&amp;" and gets
    // textStart + 6, not textStart + 2.
    const int offset = textStart + EscapeXmlText(units.substr(0, at)).GetLength();
    columns->push_back({CString(column), offset});
  }
}

CString PageXml(const std::vector<CColumn>& columns, size_t first, size_t count, int pageNumber) {
  std::u16string xml =
      FormatText(u"<page width=\"%d\" height=\"%d\" no=\"%d\">", kPageWidth, kPageHeight, pageNumber).str();
  xml += FormatText(u"<block type=\"vtext\" no=\"1\" pos=\"%d,%d,%d,%d\">", kMargin, kMargin, kPageWidth - kMargin,
                    kPageHeight - kMargin)
             .str();
  for (size_t i = 0; i < count; ++i) {
    const CColumn& column = columns[first + i];
    // Columns run from right to left: the first spans 460 to 500, and the twelfth spans 20 to 60,
    // ending exactly at the left margin.
    const int right = kPageWidth - kMargin - static_cast<int>(i) * kColumnWidth;
    const int left = right - kColumnWidth;
    // Cells are counted in code points, so a surrogate pair takes one cell. A full column of 18
    // ends at 20 + 18 * 26 = 488, the bottom edge of the block.
    const int cells = CountCodePoints(column.text.view());
    xml += FormatText(u"<row no=\"%d\" pos=\"%d,%d,%d,%d\">", static_cast<int>(i) + 1, left, kMargin, right,
                      kPageHeight - kMargin)
               .str();
    xml += FormatText(u"<segment type=\"B\" pos=\"%d,%d,%d,%d\"><__offset value=\"%d\"/>", left + kSegmentInset,
                      kMargin, right - kSegmentInset, kMargin + cells * kCellHeight, column.start)
               .str();
    xml += EscapeXmlText(column.text.view()).str() + u"</segment></row>";
  }
  xml += u"</block></page>";
  return CString(std::move(xml));
}

// The page table's bytes: magic, count, a reserved word, {page id, chapter, third text, start}
// per page, then the string area.
std::vector<uint8_t> PageTableBytes(const std::vector<CPageEntry>& pages) {
  // Offsets in the rows count from the start of this area, not of the table. The two zero bytes at
  // offset 0 are an empty string, which the zero third word of each row points to.
  std::vector<uint8_t> strings = {0, 0};  // the empty third text of every page
  std::vector<uint8_t> table;
  orvi::AppendLE32(&table, kPageTableMagic);
  orvi::AppendLE32(&table, static_cast<uint32_t>(pages.size()));
  orvi::AppendLE32(&table, 0);
  for (const CPageEntry& page : pages) {
    // Taken before the string is appended, so it is where the string begins. For a first page "p1"
    // of "c1" the offsets are 2 and 8: four bytes of text and a two-byte end for each string.
    const auto pageOffset = static_cast<uint32_t>(strings.size());
    orvi::AppendUtf16LE(&strings, page.pageId.view());
    strings.insert(strings.end(), {0, 0});
    const auto chapterOffset = static_cast<uint32_t>(strings.size());
    orvi::AppendUtf16LE(&strings, page.chapter.view());
    strings.insert(strings.end(), {0, 0});
    for (const uint32_t word : {pageOffset, chapterOffset, 0u, static_cast<uint32_t>(page.start)}) {
      orvi::AppendLE32(&table, word);
    }
  }
  table.insert(table.end(), strings.begin(), strings.end());
  return table;
}

}  // namespace

void AddPagedChapters(CBookPackage* book, const std::vector<CChapterText>& chapters) {
  std::vector<CPageEntry> pages;
  for (const CChapterText& chapter : chapters) {
    // The number is taken before the chapter is added: a book that already has one chapter gets
    // "c2" next.
    const CString entry = u"c" + Number(static_cast<int>(book->chapters.size()) + 1);
    std::vector<int> textStarts;
    const CString markup = MakeChapterMarkup(chapter.title, chapter.paragraphs, &textStarts);
    book->chapters.push_back({entry, kMediaDocument, chapter.title, markup});
    std::vector<CColumn> columns;
    // textStarts[0] belongs to the title, so paragraph i uses element i + 1.
    AppendColumns(chapter.title, textStarts[0], &columns);
    for (size_t i = 0; i < chapter.paragraphs.size(); ++i) {
      AppendColumns(chapter.paragraphs[i], textStarts[i + 1], &columns);
    }
    // A chapter begins on a new page, as its columns are cut by themselves: 15 columns give one
    // page of 12 and one of 3.
    for (size_t first = 0; first < columns.size(); first += kPageColumns) {
      const size_t count = std::min(columns.size() - first, static_cast<size_t>(kPageColumns));
      const int pageNumber = static_cast<int>(pages.size()) + 1;
      pages.push_back({u"p" + Number(pageNumber), entry, columns[first].start});
      book->resources.push_back(
          {entry + u":" + pages.back().pageId, TextEntryBytes(PageXml(columns, first, count, pageNumber))});
    }
  }
  book->resources.push_back({kPageTableEntry, PageTableBytes(pages)});
}
