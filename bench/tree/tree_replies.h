// The canned replies of tree_bench's library: a classification of classes with counts, a book
// list and a table of contents of any length.
#pragma once

#include "platform/cstring.h"

// Classes 1 to count at the top level, each claiming books books.
CString ClassesReply(int count, int books);
// Books "书N" with the DOIs of BookDoi.
CString BooksReply(int count);
CString BookDoi(int index);
// Chapters "第N章" with the ids "cN".
CString TocReply(int count);
