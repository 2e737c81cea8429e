// CStatHandler: ZPM_STAT, the usage statistics over the daily log databases (log_database.h)
// of the days from "sdate" to "edate", as XML or, for KEYWORD and ACCESS with "format" "text",
// as comma-separated text (stat_csv.h, "text/plain").
//
//   "type"            parameters            the statistics after the result element
//   KEYWORD           client_id, format     keyword rows of the client
//   ACCESS            client_id, logType,   access rows of the client ("image" is not
//                     format                read: image views are always counted)
//   EDITOR_ALL                              editor rows per client and account
//   EDITOR_USER       userName              editor rows of the account per day
//   EDITOR_KEYWORD    userName              keyword rows, of the account when one is named
//   any other "type" (case counts) sets no body.
//
// Access: a system administrator (group 203) reads every client's statistics; a client
// administrator (group 202) only its own client's: KEYWORD and ACCESS of another client answer
// as for others, and the EDITOR kinds count only rows of its client. Everyone else gets
// "<data>" + the result element + "</data>" alone. Access is decided by the session's account.
//
// Threads: Process runs under the store lock, as the server entry runs it.
#pragma once

#include "service/request/server_request.h"
#include "service/server/server_context.h"
#include "service/server/server_response.h"

class CStatHandler : public CServerResponse {
 public:
  // context must outlive the handler.
  CStatHandler(CServerContext& context, const CServerRequest& request) : CServerResponse(request), m_context(context) {}

  // 0 in every case, with the body above or none.
  int Process() override;

 private:
  CServerContext& m_context;
};

// Registers the factory of CStatHandler (RequestHandlerKind::kStat). Call once when the request
// server starts, before requests are served; any thread.
void RegisterStatHandler();
