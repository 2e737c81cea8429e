// CHistoryHandler: the verb ZPM_HISTORY of the in-process server. It lists the searches of
// the request's session, saves them under a short name and a password in "history.mdb" of
// the store's base folder (docs/formats/history_mdb.md), and loads a saved list back into
// the session.
//
// Threads: Process runs under the store lock, on the thread serving the request.
#pragma once

#include "platform/ado_connection.h"
#include "service/server/server_context.h"
#include "service/server/server_response.h"

class CHistoryHandler : public CServerResponse {
 public:
  // context must outlive the handler.
  CHistoryHandler(CServerContext& context, const CServerRequest& request)
      : CServerResponse(request), m_context(context) {}

  // 0 always. SAVE and LOAD answer a message (SetXmlBody), GET a "text/xml" document; other
  // sub-verbs, and a LOAD whose saved content is not XML, set no body.
  //  SAVE: "name" (1 to 8 ASCII letters and digits), "password" (letter-hex, at most 20
  //    units); the session's searches, oldest first, replace the content of the row of that
  //    name when the password matches it, or become a new row; another password is refused.
  //  LOAD: the same parameters (the name's characters are not checked); the saved searches
  //    are appended to the session's.
  //  GET: "<items total='n'>" + the result element + the searches newest first, numbered n
  //    down to 1, + "</items>"; without a session the count is 0 and no item is written.
  // Every refusal, and every failure of the database, leaves the file and the session as
  // they were. A plain-text password of an old row that matches is replaced by its hash.
  int Process() override;

 private:
  CString Save() REQUIRES(m_context.StoreLock());
  // The message of LOAD; empty when the saved content is not XML.
  CString Load() REQUIRES(m_context.StoreLock());
  CString ItemsXml() REQUIRES(m_context.StoreLock());
  // Opens "history.mdb" of the store's base folder, which the store provides: a missing file
  // is not made. False when there is no store, no file, or it is no usable database.
  bool OpenHistoryDatabase(orvi::CAdoConnection& connection) REQUIRES(m_context.StoreLock());

  CServerContext& m_context;
};

// Registers the factory of CHistoryHandler (RequestHandlerKind::kHistory). Call once when the
// request server starts, before requests are served; any thread.
void RegisterHistoryHandler();
