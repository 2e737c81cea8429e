// CContentHandler: the reading verbs of the in-process request server: pages, chapter
// documents and tables of contents, book metadata and its removal, the session's
// selected books, the message board, the user's markers file and a book's class id.
//
//   PAGE, DOCUMENT      the store's text and type; a browse-log line for a known user and
//                       session, except for a DOI whose part after the first "/" is "__TOC"
//   TOC                 "<books>" + the book's metadata + its table of contents + "</books>"
//   METADATA            the metadata of "metadata_doi", of the book of "document_doi", or
//                       the list document of "metadata_id"; DROP removes a book (below)
//   RECORD              GET_LIST: the session's selected books; any other sub-verb as MESSAGE
//   MESSAGE             GET, ADD, DELETE of the board (message_board.h); any other sub-verb,
//                       or none, as METADATA (DROP included)
//   USER_INFO           SAVE and GET of "data/mark_<user id>.xml" under the store's folder
//   CLASS_ID            the connection's GetClassId as decimal text, "text/plain"; 0 for a book
//                       outside the account's classes
//   DICTIONARY, FILE and every other verb: status::kBadParameter.
//
// A book outside the account's classes (MayReadBook) is answered as a missing one by
// METADATA and TOC; its chapters are the store's to refuse.
//
// Access: DROP is served for an administrator (group 202 or 203) and for the offline
// reader's own account (group 201, its session opened from 127.0.0.1 and the request
// coming from there); the board's writes need an administrator. Everyone else gets the
// refusal message and nothing changes. Access is decided by the session's account, never
// by request parameters.
//
// DROP deletes the book's rows in memory; its package files go only once that delete is
// committed (CBookDatabaseSet::AfterCommit), so a kill before leaves the book whole.
//
// Threads: Process runs under the store lock, as the server entry runs it.
#pragma once

#include <cstdint>
#include <memory>

#include "service/request/server_request.h"
#include "service/server/server_context.h"
#include "service/server/server_response.h"

class CBookStore;
class CUserRecord;

class CContentHandler : public CServerResponse {
 public:
  // clientAddress is the address the request came from; context must outlive the handler.
  CContentHandler(CServerContext& context, const CServerRequest& request, uint32_t clientAddress);

  // 0 with the verb's body; or a negative status and no body to deliver: status::kBadParameter
  // for a verb without a case or a lookup that found nothing, status::kUserNotFound or
  // status::kSessionTimedOut when the request's account or session is gone, or the
  // status of a board or markers file that cannot be read or written.
  int Process() override;

 private:
  int ProcessDocument(CBookStore& store) REQUIRES(m_context.StoreLock());
  int ProcessToc(CBookStore& store) REQUIRES(m_context.StoreLock());
  int ProcessDrop(CBookStore& store) REQUIRES(m_context.StoreLock());
  int ProcessMetadata(CBookStore& store) REQUIRES(m_context.StoreLock());
  int ProcessRecordList(CBookStore& store) REQUIRES(m_context.StoreLock());
  int ProcessMessage() REQUIRES(m_context.StoreLock());
  int ProcessUserInfo(CBookStore& store) REQUIRES(m_context.StoreLock());
  int ProcessClassId() REQUIRES(m_context.StoreLock());

  // The browse-log line of a document read: only when the request's user and session exist.
  void LogBrowse(const CString& bookText, const CString& chapterTitle) REQUIRES(m_context.StoreLock());
  // The request's account; null when it is gone.
  CUserRecord* RequestUser() REQUIRES(m_context.StoreLock());
  // True when the request's account may drop books (see Access above).
  bool MayDropBooks() REQUIRES(m_context.StoreLock());
  // True when the request's account is an administrator.
  bool IsAdministratorRequest() REQUIRES(m_context.StoreLock());
  // The refusal message, status 0.
  int Refuse();

  CServerContext& m_context;
  uint32_t m_clientAddress;
};

// Registers the factory of CContentHandler (RequestHandlerKind::kContent). Call once when
// the request server starts, before requests are served; any thread.
void RegisterContentHandler();
