/*
 * Builds XML replies by appending one formatted element per index, so their size grows linearly
 * with count; a count of 0 or less leaves just the enclosing elements.
 */
#include "bench/tree/tree_replies.h"

CString ClassesReply(int count, int books) {
  CString xml = u"<r><data>";
  for (int id = 1; id <= count; ++id) xml += FormatText(u"<item ID='%d' name='类%d' number='%d'/>", id, id, books);
  return xml + u"</data></r>";
}

// Zero-padded to five digits: index 7 gives bench.00007.
CString BookDoi(int index) { return FormatText(u"bench.%05d", index); }

CString BooksReply(int count) {
  CString xml = u"<books>";
  // Book indexes start at 0, while classes and chapters start at 1.
  for (int i = 0; i < count; ++i) xml += FormatText(u"<book title='书%d' doi='%s'/>", i, BookDoi(i));
  return xml + u"</books>";
}

CString TocReply(int count) {
  CString xml = u"<toc>";
  for (int i = 1; i <= count; ++i) xml += FormatText(u"<chapter title='第%d章' id='c%d'/>", i, i);
  return xml + u"</toc>";
}
