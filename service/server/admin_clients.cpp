/*
 * Answers the client requests of the administration handler by checking the caller, then the
 * parameters, then calling the rights database. AnswerClientRequest picks the function by
 * sub-verb. The changing functions return a message that it wraps as the body, and an empty
 * message from a check means "go on", so the first check to fail decides the answer. The reading
 * functions write their own XML documents. Everything runs under the store lock, which also keeps
 * the record pointers taken from the rights database usable between lookup and use.
 */
#include "service/server/admin_clients.h"

#include <algorithm>

#include "common/number_text.h"
#include "common/text_validity.h"
#include "service/request/server_request.h"
#include "service/server/admin_validity.h"
#include "service/server/rights_database.h"
#include "service/server/server_response.h"

namespace {

constexpr char16_t kNameHasBlank[] = u"<message type='error'>客戶名稱中不能含有空格！</message>";
constexpr char16_t kNameEmpty[] = u"<message type='error'>客戶名稱不能為空！</message>";
constexpr char16_t kNameTaken[] = u"<message type='error'>已有同名客戶，請修改客戶名稱！</message>";
// The forbidden characters are written as entities because the message is itself XML.
constexpr char16_t kNameBadText[] = u"<message type='error'>客戶名稱不能含有如下字符:&lt;&gt;'\" &amp; ? *</message>";
constexpr char16_t kBadMaxUser[] = u"<message type='error'>最大用户數必須是一個1--5000的整數</message>";
constexpr char16_t kAdded[] = u"<message type='success'>添加客戶成功！</message>";
// Differs from kNameTaken in its last words: that one comes from the name check, this one from a
// rights database that gave no new id.
constexpr char16_t kAddFailed[] = u"<message type='error'>已有同名客戶，請修改客戶名！</message>";
constexpr char16_t kBadImageParam[] = u"<message type='error'>附加參數不能含有如下字符:&lt;&gt;'\" &amp; </message>";
constexpr char16_t kBadMaxImageNumber[] = u"<message type='error'>訪問圖像數目限制不正確！</message>";
constexpr char16_t kNoSuchClient[] = u"<message type='error'>找不到客戶！</message>";
constexpr char16_t kOwnAccessKind[] = u"<message type='error'>不能更改當前客戶的認證方式！</message>";
constexpr char16_t kModified[] = u"<message type='success'>修改客戶成功！</message>";
constexpr char16_t kModifyFailed[] = u"<message type='error'>修改客戶失敗！</message>";
constexpr char16_t kOwnClient[] = u"<message type='error'>不能刪除管理員所在的客戶！</message>";
constexpr char16_t kDeleted[] = u"<message type='success'>刪除客戶成功！</message>";
constexpr char16_t kDeleteFailed[] = u"<message type='error'>刪除客戶失敗！</message>";

// The message of a name a new client may not take; empty when it passes. Blanks are refused
// before anything else, the name as sent (not trimmed).
CString CheckClientName(CRightsDatabase& rights, const CString& name) REQUIRES(CBookStore::GetLock()) {
  // A name of one blank therefore answers kNameHasBlank, not kNameEmpty.
  if (name.Find(u' ') >= 0) return kNameHasBlank;
  if (name.IsEmpty()) return kNameEmpty;
  const auto& clients = rights.GetClients();
  // Ignores case: with a client "Alpha" stored, "ALPHA" is taken.
  const bool taken = std::any_of(clients.begin(), clients.end(),
                                 [&](const CClientRecord& client) { return client.m_name.CompareNoCase(name) == 0; });
  if (taken) return kNameTaken;
  // Comes after the comparison, so a name that is already stored is reported as taken whatever
  // characters it holds.
  if (!IsValidNameText(name)) return kNameBadText;
  return CString();
}

// The message of the maxUser text and the validity period, in that order; empty when both pass.
CString CheckLimitsAndPeriod(const CServerRequest& request) {
  // Tests the text, not the number: "05" is refused as well as "0" and "5001". Callers may then
  // read maxUser with GetIntParam and rely on 1 to 5000.
  if (!IsIntInRange(request.GetParam(u"maxUser"), 1, 5000)) return kBadMaxUser;
  return ValidityPeriodError(request.GetParam(u"startTime"), request.GetParam(u"endTime"));
}

// The right is checked before the name, so a caller without it gets the same refusal for every
// name, taken or free.
CString AddClient(const CAdminCaller& caller, CRightsDatabase& rights, const CServerRequest& request)
    REQUIRES(CBookStore::GetLock()) {
  if (!caller.MayChangeServer()) return kAdminRefusalMessage;
  const CString name = request.GetDecodedParam(u"client_name");
  CString refusal = CheckClientName(rights, name);
  // Skipped once the name has failed; otherwise its message would replace the earlier one.
  if (refusal.IsEmpty()) refusal = CheckLimitsAndPeriod(request);
  if (!refusal.IsEmpty()) return refusal;
  const int id = rights.AddClient(name, request.GetIntParam(u"maxUser"), request.GetIntParam(u"access"),
                                  request.GetParam(u"startTime"), request.GetParam(u"endTime"),
                                  request.GetIntParam(u"maxImageNumber"), request.GetParam(u"classify"));
  // Ids start at 1. Anything lower means that no client was added, which includes a failed save.
  return id >= 1 ? kAdded : kAddFailed;
}

// Checks run from cheap to dependent: permission, the request's own values, then those that need
// the stored record. Nothing is written before all have passed.
CString ModifyClient(const CAdminCaller& caller, CRightsDatabase& rights, const CServerRequest& request)
    REQUIRES(CBookStore::GetLock()) {
  const int id = request.GetIntParam(u"client_id");
  // A client administrator keeps its own client's record; other clients are the server's.
  if (!caller.MayManageClient(id)) return kAdminRefusalMessage;
  CString refusal = CheckLimitsAndPeriod(request);
  if (!refusal.IsEmpty()) return refusal;
  if (!IsValidXmlText(request.GetDecodedParam(u"imageParam"))) return kBadImageParam;
  const int maxImageNumber = request.GetIntParam(u"maxImageNumber");
  // 0 is accepted; only negative numbers are refused.
  if (maxImageNumber < 0) return kBadMaxImageNumber;
  // The lookup has to precede the access comparison and the call below, as both read the stored
  // record.
  const CClientRecord* client = rights.FindClientById(id);
  if (client == nullptr) return kNoSuchClient;
  const int access = request.GetIntParam(u"access");
  // Holds for system administrators too. If the caller's client has access 2, a request with 4
  // stops here and one with 2 goes on, so a change to the own client must send the current kind
  // again.
  if (caller.GetClientId() == id && access != client->m_access) return kOwnAccessKind;
  // The name is never changed here: a client is renamed nowhere.
  const bool modified = rights.ModifyClient(id, client->m_name, request.GetIntParam(u"maxUser"), access,
                                            request.GetParam(u"startTime"), request.GetParam(u"endTime"),
                                            maxImageNumber, request.GetParam(u"classify")) != 0;
  return modified ? kModified : kModifyFailed;
}

CString DeleteClient(const CAdminCaller& caller, CRightsDatabase& rights, const CServerRequest& request)
    REQUIRES(CBookStore::GetLock()) {
  if (!caller.MayChangeServer()) return kAdminRefusalMessage;
  const int id = request.GetIntParam(u"client_id");
  // Even a system administrator cannot remove the client its own account belongs to.
  if (caller.GetClientId() == id) return kOwnClient;
  // 0 covers an unknown id as well as a save that failed.
  return rights.DeleteClient(id) != 0 ? kDeleted : kDeleteFailed;
}

// "<data>" + the result element + the client with index 0 (nothing when it is unknown) + "</data>".
void AnswerClient(const CAdminCaller& caller, CRightsDatabase& rights, CServerRequest& request,
                  CServerResponse& response) REQUIRES(CBookStore::GetLock()) {
  const int id = request.GetIntParam(u"client_id");
  // Decided on the id alone, before the lookup: a caller limited to its own client gets the
  // refusal for a foreign id whether or not that client exists.
  if (!caller.MayReadClient(id)) {
    response.SetXmlBody(0, kAdminRefusalMessage);
    return;
  }
  const CClientRecord* client = rights.FindClientById(id);
  CString xml = u"<data>" + request.WriteResultXml(0, 0);
  // An unknown id is no error here; the document just lacks the client element.
  if (client != nullptr) xml += client->ToXml(0);
  response.SetBody(0, xml + u"</data>", u"text/xml");
}

// Every client for a system administrator; the caller's own client, numbered 1, for anyone else.
void AnswerClientList(const CAdminCaller& caller, CRightsDatabase& rights, CServerRequest& request,
                      CServerResponse& response) REQUIRES(CBookStore::GetLock()) {
  // Stays null for a caller without an account and for one whose client is not in the database;
  // unless it is a system administrator, such a caller gets the empty document below.
  const CClientRecord* own = caller.Exists() ? rights.FindClientById(caller.GetClientId()) : nullptr;
  CString clients;
  if (caller.IsSystemAdministrator()) {
    clients = rights.ClientsXml();
  } else if (own != nullptr) {
    // Numbered 1 whatever its place in the full list: client 2 appears with index='1' to its own
    // members.
    clients = u"<clients>" + own->ToXml(1) + u"</clients>";
  } else {
    response.SetBody(0, u"<data />", u"text/xml");
    return;
  }
  response.SetBody(
      0, FormatText(u"<data group='%d'>", caller.GetGroup()) + request.WriteResultXml(0, 0) + clients + u"</data>",
      u"text/xml");
}

}  // namespace

void AnswerClientRequest(CServerContext& context, const CAdminCaller& caller, CServerRequest& request,
                         CServerResponse& response) {
  CRightsDatabase& rights = context.Rights();
  // The three changes go out through SetXmlBody; the two reads receive the response because they
  // choose the body and its type themselves.
  switch (request.GetSubVerbCode()) {
    case RequestSubVerb::kAdd: response.SetXmlBody(0, AddClient(caller, rights, request)); break;
    case RequestSubVerb::kModify: response.SetXmlBody(0, ModifyClient(caller, rights, request)); break;
    case RequestSubVerb::kDelete: response.SetXmlBody(0, DeleteClient(caller, rights, request)); break;
    case RequestSubVerb::kGet: AnswerClient(caller, rights, request, response); break;
    case RequestSubVerb::kGetList: AnswerClientList(caller, rights, request, response); break;
    default: break;
  }
}
