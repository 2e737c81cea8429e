// What the full-text and the catalogue search handlers share: the books of a search's ids, the
// book lists narrowed to the request's classes and the account's, and the search-log line.
// Every function runs under the store lock.
#pragma once

#include "common/int_array.h"
#include "platform/cstring.h"
#include "service/library/book_store.h"
#include "service/request/server_request.h"
#include "service/server/server_context.h"
#include "storage/fulltext/punctuation_mode.h"

// The books of ids found by the request's search: the chapters' books, a book repeated next to
// itself once, when the ids are chapters (TableOfSearchIds); else the ids themselves.
CIntArray BookIdsOfSearchIds(CBookStore& store, const CServerRequest& request, const CIntArray& ids)
    REQUIRES(CBookStore::GetLock());

// The request's SearchBooks narrowed to what the account may see, as a classification list:
// with counted, the number of ids per class over the table they are rows of; else the plain
// tree. The request's result element with the number of ids closes it.
CString SearchClassificationXml(const CServerContext& context, CBookStore& store, CServerRequest& request, bool counted)
    REQUIRES(context.StoreLock());

// Logs, to the context's log, a request whose classify key names another scheme than "PMWT",
// which the book lists filter on whatever the key.
void NoteBookListScheme(const CServerContext& context, const CServerRequest& request);

// The books whose class in "metadata" is exactly one of the request's classify value (an empty
// value keeps all), narrowed to what the account may see: "<books></books>" when none is
// left (also when a filter fails), else BookListWithTitlesXml. The class column is always
// "classify_PMWT", the only scheme (NoteBookListScheme).
CString ClassBookListXml(const CServerContext& context, CBookStore& store, const CServerRequest& request,
                         CIntArray bookIds) REQUIRES(context.StoreLock());

// Parses query in mode and, when it parses to a text that is not empty and the request's account
// holds the request's session, writes the text with the account's name and the session's address
// to the search log of the context's connection.
void LogSearchQuery(CServerContext& context, const CServerRequest& request, const CString& query, PunctuationMode mode)
    REQUIRES(context.StoreLock());
