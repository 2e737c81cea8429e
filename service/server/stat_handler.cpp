/*
 * Answers a statistics request by first working out whose log rows the account may read, then
 * asking the log database for them and wrapping the result as XML or comma-separated text. ScopeOf
 * gives that decision once per request; the KEYWORD and ACCESS branches apply it through
 * ReadableClient, the EDITOR branches through the client name in the selection. A refusal is not
 * an error: the statistics just stay empty.
 */
#include "service/server/stat_handler.h"

#include <memory>
#include <optional>

#include "common/date_time_text.h"
#include "service/server/log_database.h"
#include "service/server/request_handlers.h"
#include "service/server/rights_database.h"
#include "service/server/stat_csv.h"
#include "service/server/user_record.h"

namespace {

// Whose rows the requesting account may read: none, every client's (clientName unset), or
// those of its own client.
struct StatScope {
  bool allowed = false;
  // Also unset when allowed is false, so it means every client only together with allowed.
  std::optional<CString> clientName;
  int clientId = 0;
};

StatScope ScopeOf(CRightsDatabase& rights, int userId) REQUIRES(CBookStore::GetLock()) {
  const CUserRecord* user = rights.FindUserById(userId);
  if (user == nullptr || !user->IsAdministrator()) return {};
  // Tested before the client lookup, because a system administrator can belong to a client too and
  // would otherwise be narrowed to it.
  if (rights.IsSystemAdministrator(userId)) return {true, std::nullopt, 0};
  const CClientRecord* client = rights.FindClientOfUser(userId);
  if (client == nullptr) return {};
  return {true, client->m_name, client->m_id};
}

// The client of "client_id" when the scope may read it; null otherwise.
const CClientRecord* ReadableClient(CRightsDatabase& rights, const StatScope& scope, int clientId)
    REQUIRES(CBookStore::GetLock()) {
  if (!scope.allowed) return nullptr;
  const CClientRecord* client = rights.FindClientById(clientId);
  // An unset clientName lets every existing client through; clientId is compared only when the
  // name is set, as its 0 is just a filler otherwise.
  if (client == nullptr || (scope.clientName && client->m_id != scope.clientId)) return nullptr;
  return client;
}

}  // namespace

int CStatHandler::Process() {
  // ScopeOf and ReadableClient need this lock, and the record pointers they work with are used
  // while it is held.
  m_context.StoreLock().AssertHeld();
  CRightsDatabase& rights = m_context.Rights();
  CServerRequest& request = GetRequest();
  const CString type = request.GetParam(u"type");
  const int64_t start = TextToDateTime(request.GetParam(u"sdate"));
  const int64_t end = TextToDateTime(request.GetParam(u"edate"));
  const bool asText = request.GetParam(u"format") == u"text";
  const StatScope scope = ScopeOf(rights, request.GetUserId());
  const CString result = request.WriteResultXml(1, 0);
  CString stats;
  CString csv;
  if (type == u"KEYWORD") {
    if (const CClientRecord* client = ReadableClient(rights, scope, request.GetIntParam(u"client_id"))) {
      // Log rows are selected by the client's name, not its id; the empty second member leaves the
      // account open.
      stats = CLogDatabase::KeywordStats({client->m_name, {}}, start, end);
    }
    // For a refused request stats is empty here, so the text form comes out as the header line
    // alone.
    const CString xml = u"<data>" + result + stats + u"</data>";
    if (!asText) SetBody(0, xml, u"text/xml");
    else if (KeywordStatsToCsv(xml.view(), &csv)) SetBody(0, csv, u"text/plain");
    return 0;
  }
  if (type == u"ACCESS") {
    const int logType = request.GetIntParam(u"logType");
    if (const CClientRecord* client = ReadableClient(rights, scope, request.GetIntParam(u"client_id"))) {
      stats = CLogDatabase::AccessStats(client->m_name, logType, start, end);
    }
    // The text is made of the statistics document alone.
    if (!asText) SetBody(0, u"<data>" + result + stats + u"</data>", u"text/xml");
    else if (AccessStatsToCsv(stats.IsEmpty() ? u"<data></data>" : stats.view(), logType, &csv)) {
      // Empty text is no XML document, so with no statistics "<data></data>" is converted in its
      // place and still yields the header line.
      SetBody(0, csv, u"text/plain");
    }
    return 0;
  }
  // A refused scope has no clientName either, which would select every client's rows. Each EDITOR
  // branch must therefore test scope.allowed before it reads the log.
  CLogSelection selection{scope.clientName, {}};
  if (type == u"EDITOR_ALL") {
    if (scope.allowed) stats = CLogDatabase::EditorStats(rights, selection, start, end);
  } else if (type == u"EDITOR_USER") {
    selection.account = request.GetDecodedParam(u"userName");
    if (scope.allowed) stats = CLogDatabase::EditorStats(rights, selection, start, end);
  } else if (type == u"EDITOR_KEYWORD") {
    const CString userName = request.GetDecodedParam(u"userName");
    // The account is set only for a non-empty name; without one the rows of all accounts in the
    // scope are counted.
    if (!userName.IsEmpty()) selection.account = userName;
    if (scope.allowed) stats = CLogDatabase::KeywordStats(selection, start, end);
  } else {
    return 0;
  }
  SetBody(0, u"<data>" + result + stats + u"</data>", u"text/xml");
  return 0;
}

void RegisterStatHandler() {
  SetRequestHandlerFactory(RequestHandlerKind::kStat,
                           [](CServerContext& context, const CServerRequest& request, uint32_t) {
                             return std::make_unique<CStatHandler>(context, request);
                           });
}
