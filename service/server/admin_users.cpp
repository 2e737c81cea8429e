/*
 * Carries out one account request as a CUserChange object. Its constructor copies the account of
 * "user_id", and AnswerUserRequest then calls one method, chosen by the sub-verb. A changing
 * method settles permission first, then its own checks, then calls the rights database, and logs
 * after the database has reported success; whatever stops it on the way is returned as the message
 * to answer. The two reading methods build a document instead, and an empty string from them
 * stands for a refusal.
 */
#include "service/server/admin_users.h"

#include "common/error_text.h"
#include "common/text_validity.h"
#include "common/xml_escape.h"
#include "service/request/server_request.h"
#include "service/server/admin_validity.h"
#include "service/server/rights_database.h"
#include "service/server/server_response.h"

namespace {

// The messages are finished markup: characters such as the ampersand are written as entities here,
// so a new text has to be escaped by hand.
constexpr char16_t kNameHasBlank[] = u"<message type='error'>賬號中不能含有空格！</message>";
constexpr char16_t kNameEmpty[] = u"<message type='error'>賬號不能為空！</message>";
constexpr char16_t kNameTaken[] = u"<message type='error'>已有同名賬號，請修改賬號名！</message>";
constexpr char16_t kNameBadText[] = u"<message type='error'>賬號不能含有如下字符:&lt;&gt;'\" &amp; ? *</message>";
constexpr char16_t kActualNameBadText[] = u"<message type='error'>姓名不能含有如下字符:&lt;&gt;'\" &amp; ? *</message>";
constexpr char16_t kNegativeCopyLimit[] = u"<message type='error'>复制字数不能为负数！</message>";
constexpr char16_t kBadCopyTimeLimit[] = u"<message type='error'>复制次数不在范围内！</message>";
constexpr char16_t kAdded[] = u"<message type='success'>添加賬號成功！</message>";
constexpr char16_t kNotFoundToModify[] = u"<message type='error'>無法修改密码，不存在指定的用户！</message>";
constexpr char16_t kModified[] = u"<message type='success'>修改賬號成功！</message>";
constexpr char16_t kModifyFailed[] = u"<message type='error'>修改賬號不成功！</message>";
constexpr char16_t kNotFoundToDelete[] = u"<message type='error'>無法刪除用户，不存在指定的用户！</message>";
constexpr char16_t kDeleteSelf[] = u"<message type='error'>不能刪除自己！</message>";
constexpr char16_t kLastAdministrator[] =
    u"<message type='error'>該帳號是管理員帳號，其所在客戶只有這一個管理員，不能刪除！</message>";
constexpr char16_t kDeleted[] = u"<message type='success'>删除帳號成功！</message>";
constexpr char16_t kDeleteFailed[] = u"<message type='error'>无法删除帳號，该帳號正在使用该系统！</message>";
constexpr char16_t kPasswordSet[] = u"<message type='success'>修改密码成功！</message>";
constexpr char16_t kPasswordFailed[] = u"<message type='error'>修改密码不成功！</message>";
constexpr char16_t kNewNameEmpty[] = u"<message type='error'>账号不能为空</message>";
constexpr char16_t kNewNameBadText[] = u"<message type='error'>账号不能含有如下字符:&lt;&gt;'\" &amp; ? *</message>";
constexpr char16_t kNotFound[] = u"<message type='error'>找不到賬號！</message>";

// The action column of the Account log. Modify and SetValidity share kActionModify, so the log
// does not tell these two apart.
constexpr char16_t kActionAdd[] = u"添加账号";
constexpr char16_t kActionModify[] = u"修改账号属性";
constexpr char16_t kActionDelete[] = u"删除账号";
constexpr char16_t kActionPassword[] = u"修改密码";
constexpr char16_t kActionRename[] = u"修改账号名称";

// One ZPM_USER request: the caller, the rights database and the request.
class CUserChange {
 public:
  // An id below 1 is not looked up. It leaves m_targetFound false, exactly like an id without an
  // account, so user_id 0 and an unknown 99 get the same answers.
  CUserChange(CServerContext& context, const CAdminCaller& caller, CServerRequest& request)
      REQUIRES(context.StoreLock())
      : m_host(context.Host()), m_caller(caller), m_rights(context.Rights()), m_request(request) {
    const int id = request.GetIntParam(u"user_id");
    m_targetId = id;
    if (id < 1) return;
    if (const CUserRecord* target = m_rights.FindUserById(id)) {
      m_target = *target;
      m_targetFound = true;
    }
  }

  CString Add() REQUIRES(CBookStore::GetLock());
  CString Modify() REQUIRES(CBookStore::GetLock());
  CString Delete() REQUIRES(CBookStore::GetLock());
  CString SetPassword() REQUIRES(CBookStore::GetLock());
  CString Rename() REQUIRES(CBookStore::GetLock());
  CString SetValidity() REQUIRES(CBookStore::GetLock());
  CString AccountXml() REQUIRES(CBookStore::GetLock());
  CString AccountListXml() REQUIRES(CBookStore::GetLock());

 private:
  // An administrator who may manage the account of "user_id" (or any, when there is none).
  bool MayChangeTarget() const {
    // A missing target passes for an administrator so that the method can answer with its own
    // not-found message; the method must therefore test m_targetFound before it uses m_target.
    // Anybody else is refused whether or not the id exists.
    return m_caller.IsAdministrator() && (!m_targetFound || m_caller.MayManageAccount(m_target));
  }
  // The validity period "startTime".."endTime"; empty when it passes.
  CString CheckPeriod() const {
    return ValidityPeriodError(m_request.GetParam(u"startTime"), m_request.GetParam(u"endTime"));
  }
  // The copy limits of ADD and MODIFY; empty when they pass.
  CString CheckCopyLimits() const;
  // The Account log line of a change of target, when the caller's session is found.
  void Log(const char16_t* action, const CString& target) REQUIRES(CBookStore::GetLock());

  // May be null, in which case Log writes nothing.
  CServerHost* m_host;
  // The references are borrowed from the request being answered, so the object must not outlive
  // it; AnswerUserRequest keeps it on the stack.
  const CAdminCaller& m_caller;
  CRightsDatabase& m_rights;
  CServerRequest& m_request;
  int m_targetId = 0;
  // A copy of the account of "user_id", taken before anything changes.
  CUserRecord m_target;
  // While this is false, m_target is a default record and says nothing about an account.
  bool m_targetFound = false;
};

// copyLimit has no upper bound here, while copyTimeLimit runs from 0 to 2000 inclusive: 2000
// passes and 2001 is refused. With both out of range, the copyLimit message is the one returned.
CString CUserChange::CheckCopyLimits() const {
  if (m_request.GetIntParam(u"copyLimit") < 0) return kNegativeCopyLimit;
  const int copyTimeLimit = m_request.GetIntParam(u"copyTimeLimit");
  if (copyTimeLimit < 0 || copyTimeLimit > 2000) return kBadCopyTimeLimit;
  return CString();
}

// The address comes from the session record, so without a session there is nothing to log and the
// change stands unlogged.
void CUserChange::Log(const char16_t* action, const CString& target) {
  const CSessionRecord* session = m_rights.FindSession(m_caller.GetUserId(), m_caller.GetSessionNumber());
  if (m_host == nullptr || session == nullptr) return;
  m_host->LogAccount(m_caller.GetName(), session->m_address, action, target);
}

CString CUserChange::Add() {
  const int clientId = m_request.GetIntParam(u"client_id");
  const int group = m_request.GetIntParam(u"group");
  // Client and group are judged before the name is read, so a caller without the right learns
  // nothing about which names are taken.
  if (!m_caller.IsAdministrator() || !m_caller.MayManageClient(clientId) || !m_caller.MayGrantGroup(group)) {
    return kAdminRefusalMessage;
  }
  const CString name = m_request.GetDecodedParam(u"user_name");
  // The name is not trimmed here, unlike in Rename: a name of one blank gets the blank message,
  // not the empty one.
  if (name.Find(u' ') >= 0) return kNameHasBlank;
  if (name.IsEmpty()) return kNameEmpty;
  if (m_rights.FindUserIdByName(name) >= 1) return kNameTaken;
  if (!IsValidNameText(name)) return kNameBadText;
  if (!IsValidNameText(m_request.GetDecodedParam(u"actual_name"))) return kActualNameBadText;
  CString refusal = CheckCopyLimits();
  // The period is looked at after the copy limits have passed, so the first failing check decides
  // the message.
  if (refusal.IsEmpty()) refusal = CheckPeriod();
  if (!refusal.IsEmpty()) return refusal;
  const int id = m_rights.AddUser(
      name, m_request.GetDecodedParam(u"password"), group, m_request.GetIntParam(u"user_number"),
      m_request.GetIntParam(u"copyLimit"), m_request.GetIntParam(u"copyTimeLimit"), m_request.GetParam(u"classify"),
      clientId, m_request.GetParam(u"startTime"), m_request.GetParam(u"endTime"), m_request.GetParam(u"memo"));
  // A negative id is a status code. Its text is escaped because it is placed inside the message
  // element.
  if (id < 0) return u"<message type='error'>" + EscapeXmlText(GetErrorText(id)) + u"</message>";
  // The name as stored: the rights database strips it.
  if (const CUserRecord* added = m_rights.FindUserById(id)) Log(kActionAdd, added->m_name);
  return kAdded;
}

CString CUserChange::Modify() {
  if (!MayChangeTarget()) return kAdminRefusalMessage;
  if (!m_targetFound) return kNotFoundToModify;
  const CString refusal = CheckCopyLimits();
  if (!refusal.IsEmpty()) return refusal;
  // A result of 0 covers a value the database refuses as well as a failed save; both get the same
  // message.
  if (m_rights.SetUserInfo(m_targetId, m_request.GetIntParam(u"user_number"), m_request.GetIntParam(u"copyLimit"),
                           m_request.GetIntParam(u"copyTimeLimit"), m_request.GetParam(u"classify"),
                           m_request.GetParam(u"memo")) == 0) {
    return kModifyFailed;
  }
  Log(kActionModify, m_target.m_name);
  return kModified;
}

CString CUserChange::Delete() {
  if (!MayChangeTarget()) return kAdminRefusalMessage;
  if (!m_targetFound) return kNotFoundToDelete;
  // Comes before the administrator count, so the sole administrator of a client who tries to
  // delete itself gets this message.
  if (m_targetId == m_caller.GetUserId()) return kDeleteSelf;
  // A count of 1 is the target itself, so deleting it would leave the client without an
  // administrator. With two, the first may go and the other then falls under this rule.
  if (m_target.IsAdministrator() && m_rights.CountClientAdministrators(m_target.m_clientId) == 1) {
    return kLastAdministrator;
  }
  if (m_rights.DeleteUser(m_targetId) == 0) return kDeleteFailed;
  // The record is gone from the database by now; the name comes from the copy made in the
  // constructor.
  Log(kActionDelete, m_target.m_name);
  return kDeleted;
}

CString CUserChange::SetPassword() {
  // An account may set its own password without being an administrator. Exists() keeps a caller
  // without an account from passing as the owner through equal ids alone.
  const bool own = m_caller.Exists() && m_targetId == m_caller.GetUserId();
  if (!own && !MayChangeTarget()) return kAdminRefusalMessage;
  if (!m_targetFound) return kNotFoundToModify;
  if (m_rights.SetPassword(m_targetId, m_request.GetDecodedParam(u"password")) == 0) return kPasswordFailed;
  Log(kActionPassword, m_target.m_name);
  return kPasswordSet;
}

CString CUserChange::Rename() {
  if (!MayChangeTarget()) return kAdminRefusalMessage;
  CString name = m_request.GetDecodedParam(u"name");
  // Trimming first makes a name of blanks count as empty, and the trimmed text is what gets
  // checked and stored.
  name.Trim();
  if (name.IsEmpty()) return kNewNameEmpty;
  if (!IsValidNameText(name)) return kNewNameBadText;
  // Tested after the name, so a bad name for an unknown account is answered with the name's
  // message.
  if (!m_targetFound) return kNotFound;
  // RenameUser also refuses a name another account has (ignoring case) and one that no
  // session token can carry.
  if (m_rights.RenameUser(m_targetId, name) == 0) return kModifyFailed;
  // Logs the old name, since m_target was copied before the rename.
  Log(kActionRename, m_target.m_name);
  return kModified;
}

CString CUserChange::SetValidity() {
  if (!MayChangeTarget()) return kAdminRefusalMessage;
  // The period goes before the existence test: an unknown id with a malformed date gets the date
  // message.
  const CString refusal = CheckPeriod();
  if (!refusal.IsEmpty()) return refusal;
  if (!m_targetFound) return kNotFound;
  if (m_rights.SetValidity(m_targetId, m_request.GetParam(u"startTime"), m_request.GetParam(u"endTime")) == 0) {
    return kModifyFailed;
  }
  Log(kActionModify, m_target.m_name);
  return kModified;
}

CString CUserChange::AccountXml() {
  // An unknown id tells a non-administrator nothing either.
  if (m_targetFound ? !m_caller.MayReadAccount(m_target) : !m_caller.IsAdministrator()) return CString();
  CString xml = u"<users >" + m_request.WriteResultXml(0, 0);
  if (m_targetFound) {
    // The client can be missing when the account refers to an id that has no record. The document
    // then has no client element and the account is written with an empty client name.
    const CClientRecord* client = m_rights.FindClientById(m_target.m_clientId);
    if (client != nullptr) xml += client->ToXml(0);
    xml += m_target.ToXml(client != nullptr ? client->m_name : CString());
  }
  return xml + u"</users>";
}

CString CUserChange::AccountListXml() {
  const int clientId = m_request.GetIntParam(u"client_id");
  // Reading the client is the first gate; the loop below still filters account by account, because
  // a client administrator may read the client but not a system administrator's account in it.
  if (!m_caller.MayReadClient(clientId)) return CString();
  CString xml = u"<users>" + m_request.WriteResultXml(0, 0);
  // An unknown client gives a document without accounts, not a refusal, to a caller who passed the
  // gate.
  if (const CClientRecord* client = m_rights.FindClientById(clientId)) {
    for (const CUserRecord& account : m_rights.GetAccounts()) {
      if (account.m_clientId == clientId && m_caller.MayReadAccount(account)) xml += account.ToXml(client->m_name);
    }
  }
  return xml + u"</users>";
}

// A document, or the refusal when it is empty.
void AnswerDocument(CServerResponse& response, const CString& xml) {
  // Both documents start with the users element, so an empty string can mean nothing but a
  // refusal.
  if (xml.IsEmpty()) response.SetXmlBody(0, kAdminRefusalMessage);
  else response.SetBody(0, xml, u"text/xml");
}

}  // namespace

void AnswerUserRequest(CServerContext& context, const CAdminCaller& caller, CServerRequest& request,
                       CServerResponse& response) {
  // Built before the switch, so the target is looked up even for a sub-verb that does not use it.
  CUserChange change(context, caller, request);
  switch (request.GetSubVerbCode()) {
    case RequestSubVerb::kAdd: response.SetXmlBody(0, change.Add()); break;
    case RequestSubVerb::kModify: response.SetXmlBody(0, change.Modify()); break;
    case RequestSubVerb::kDelete: response.SetXmlBody(0, change.Delete()); break;
    case RequestSubVerb::kPassword: response.SetXmlBody(0, change.SetPassword()); break;
    case RequestSubVerb::kModifyName: response.SetXmlBody(0, change.Rename()); break;
    case RequestSubVerb::kModifyTime: response.SetXmlBody(0, change.SetValidity()); break;
    case RequestSubVerb::kGet: AnswerDocument(response, change.AccountXml()); break;
    case RequestSubVerb::kGetList: AnswerDocument(response, change.AccountListXml()); break;
    default: break;
  }
}
