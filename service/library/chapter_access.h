// Whether a request may read a chapter or a book: the one check every path to a book's text,
// catalogue record or resources makes, so that an account and its client see only the
// classes they are given.
#pragma once

class CServerRequest;

// True when the request is one the server answers without a session (page pictures), or when
// the account's and then its client's class restriction (CServerRequest::GetUserClassifyFilter
// over "content") keeps the chapter's global id. False otherwise: an unknown account, a failed
// narrowing or a negative id see nothing. Any thread, under the store lock as the store's calls.
bool MayReadChapter(const CServerRequest& request, int chapterId);

// The same for a book's global id, over the classes of "metadata".
bool MayReadBook(const CServerRequest& request, int bookId);
