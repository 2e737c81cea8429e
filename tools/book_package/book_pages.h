// Chapters of plain paragraphs with the pages a reader shows: each chapter's markup (as
// MakeChapterMarkup writes it), its vertical pages on a fixed grid of columns, one entry
// "cN:pK" each, and the book's page table "__PAGE_INFO" (docs/formats/page_table.md). Page ids
// count "p1", "p2", … through the book; each page's start is the markup offset of its first
// character, the position the chapter's hit ranges count in.
//
// Pure functions of their input; any thread may call them.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "tools/book_package/book_package.h"

struct CChapterText {
  CString title;
  std::vector<CString> paragraphs;
};

// The grid of a page: columns right to left, each of at most kColumnCells characters; the title
// and every paragraph begin a new column and break as column_breaks.h says.
inline constexpr int kColumnCells = 18;
inline constexpr int kPageColumns = 12;

// Appends the chapters "c1", "c2", … (numbered after those the book has) with their pages,
// and sets the page table of every page of the book's paged chapters.
void AddPagedChapters(CBookPackage* book, const std::vector<CChapterText>& chapters);
