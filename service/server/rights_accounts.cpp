// CRightsDatabase: adding, changing and removing accounts, clients and address ranges.
#include <algorithm>
#include <utility>
#include <vector>

#include "common/date_time_text.h"
#include "common/number_text.h"
#include "common/status_codes.h"
#include "platform/clock.h"
#include "service/server/account_password.h"
#include "service/server/rights_database.h"
#include "service/server/session_token.h"

namespace {

// The id is bound as the XPath variable $id instead of being pasted into the expression.
constexpr char16_t kUserXPath[] = u"//user[@id = $id]";
constexpr char16_t kClientXPath[] = u"//clients/client[@id = $id]";

using AttributeList = std::vector<std::pair<const char16_t*, CString>>;

// Sets the attributes in order; false when one cannot be set.
bool SetAttributes(const CXmlNode& element, const AttributeList& attributes) {
  // Stops at the first failure and leaves the earlier attributes set. The callers then return
  // without saving, so a half-changed element is not written.
  for (const auto& [name, value] : attributes) {
    if (!element.SetAttribute(name, value.view())) return false;
  }
  return true;
}

// A new element of the document with the attributes in order, appended to parent; null
// when it cannot be made.
CXmlNode AppendElement(CXmlDocument& document, const CXmlNode& parent, const char16_t* name,
                       const AttributeList& attributes) {
  // The attributes go on before the element joins the parent, so a failure here leaves the tree
  // unchanged.
  CXmlNode element = document.CreateElement(name);
  if (!element || !SetAttributes(element, attributes)) return CXmlNode();
  return parent.AppendChild(element);
}

// RemoveChild gives back the removed node, and a null one means that nothing was removed.
bool RemoveFromParent(const CXmlNode& node) { return static_cast<bool>(node.GetParent().RemoveChild(node)); }

// Trims a copy, so the caller's name stays as it was. Blanks inside the name are kept.
CString StripName(const CString& name) {
  CString stripped(name);
  stripped.Trim(u" \t\r\n");
  return stripped;
}

// The attributes that adding and changing a client set, in their order.
AttributeList ClientAttributes(const CString& name, int maxUser, int access, const CString& startTime,
                               const CString& endTime, int maxImageNumber, const CString& classify) {
  // The id is not in this list: AddClient puts it in front, and ModifyClient cannot change it.
  return {{u"name", name},        {u"maxUser", IntToText(maxUser)}, {u"access", IntToText(access)},
          {u"endTime", endTime},  {u"startTime", startTime},        {u"maxImageNumber", IntToText(maxImageNumber)},
          {u"classify", classify}};
}

// Only groups 204 and 206 may hold more than one session at once.
bool IsAllowedUserNumber(int group, int userNumber) {
  // A count of 1 passes for any group and 0 for none; 5 passes only for the two groups named here.
  return userNumber >= 1 && (userNumber == 1 || group == kGroupPublic || group == kGroupTest);
}

// A name that an account can log in with and use: not empty, readable back from every
// token made for it, and not the shared account's name.
bool IsUsableAccountName(const CString& name) { return IsTokenAccountName(name) && name != kSharedAccountName; }

}  // namespace

// The common path for changing one existing element: open the document, find the element by id,
// let edit change it, save. A null result means that nothing was saved, whether the element was
// missing, edit returned false or the write failed. Callers therefore touch the records in memory
// only after a non-null result, which keeps memory and file in step.
template <typename Edit>
CXmlDocumentPtr CRightsDatabase::EditElement(const char16_t* xpath, int id, Edit edit) {
  CXmlDocumentPtr document = OpenDocument();
  if (!document) return nullptr;
  CXmlNode element = document->SelectSingleNode(xpath, {{u"id", IntToText(id)}});
  // The order of the tests matters: edit runs only on a found element, and the save only after
  // edit has succeeded.
  if (!element || !edit(*document, element) || !SaveDocument(*document)) return nullptr;
  return document;
}

// Returns the new account's id, or a status when it is refused. The checks come first, then the
// file, then m_maxID and m_accounts, so a failure at any step leaves the records in memory as they
// were.
int CRightsDatabase::AddUser(const CString& name, const CString& password, int group, int userNumber, int copyLimit,
                             int copyTimeLimit, const CString& classify, int clientId, const CString& startTime,
                             const CString& endTime, const CString& memo) {
  // The caller must hold the lock for the whole call, because the file and the records are changed
  // one after the other.
  AssertLocked();
  const CString stripped = StripName(name);
  // A name that cannot be carried in a session token gets the same status as an empty one.
  if (stripped.IsEmpty() || !IsTokenAccountName(stripped)) return status::kUserNameEmpty;
  if (!IsAllowedUserNumber(group, userNumber)) return status::kBadUserCount;
  // The shared account's name is reserved and reported as if another account had it.
  if (stripped == kSharedAccountName || FindUserIdByName(stripped) > 0) return status::kUserNameInUse;
  // Lowered before either use, so the file and the record get the same limit.
  copyLimit = HoldToCopyLimitCeiling(copyLimit);

  CXmlDocumentPtr document = OpenDocument();
  CXmlNode users = document ? document->SelectSingleNode(u"//users") : CXmlNode();
  if (!users) return status::kXmlDamaged;
  // Users and clients are numbered through the same m_maxID, here and in AddClient.
  const int id = GetMaxId(m_maxID) + 1;
  // Ids from kFirstIpClientId upwards are not given to accounts, so the last usable one is
  // kFirstIpClientId - 1.
  if (id >= kFirstIpClientId) return status::kXmlDamaged;
  const CString hash = HashAccountPassword(password);
  // An empty hash means that hashing failed. It is caught before the element is made, so no
  // account is stored without a password hash.
  if (hash.IsEmpty()) return status::kXmlDamaged;
  // Read once, so that the date text in the file and the time in the record come from the same
  // moment.
  const int64_t now = orvi::NowSeconds();
  const CXmlNode element = AppendElement(*document, users, u"user",
                                         {{u"id", IntToText(id)},
                                          {u"client", IntToText(clientId)},
                                          {u"name", stripped},
                                          {u"password", hash},
                                          {u"group", IntToText(group)},
                                          {u"user_number", IntToText(userNumber)},
                                          {u"copyLimit", IntToText(copyLimit)},
                                          {u"copyTimeLimit", IntToText(copyTimeLimit)},
                                          {u"classify", classify},
                                          {u"createTime", DateToText(now)},
                                          {u"startTime", startTime},
                                          {u"endTime", endTime},
                                          {u"memo", memo}});
  // The new maxID goes out in the same save as the element, so the file does not hold the account
  // with an outdated counter.
  if (!element || !document->GetDocumentElement().SetAttribute(u"maxID", IntToText(id).view()) ||
      !SaveDocument(*document)) {
    return status::kXmlDamaged;
  }
  // Advanced only after the save, so a failed attempt does not use up the id.
  m_maxID = id;

  // Repeats what was written to the file, with the stripped name, the hash and the limited
  // copyLimit in place of the raw arguments. An attribute added above needs its field here as
  // well.
  CUserRecord user;
  user.m_startTime = startTime;
  user.m_endTime = endTime;
  user.m_createTime = now;
  user.m_name = stripped;
  user.m_password = hash;
  user.m_memo = memo;
  user.m_copyLimit = copyLimit;
  user.m_copyTimeLimit = copyTimeLimit;
  user.m_classify = classify;
  user.m_id = id;
  user.m_clientId = clientId;
  user.m_group = group;
  user.m_userNumber = userNumber;
  m_accounts.push_back(std::move(user));
  return id;
}

// Returns 1 when the account is gone from both file and memory. An unknown id or a failed save
// gives 0 and keeps the record.
int CRightsDatabase::DeleteUser(int id) {
  AssertLocked();
  if (FindUserById(id) == nullptr) return 0;
  if (!EditElement(kUserXPath, id, [](CXmlDocument&, const CXmlNode& element) { return RemoveFromParent(element); })) {
    return 0;
  }
  std::erase_if(m_accounts, [id](const CUserRecord& user) { return user.m_id == id; });
  return 1;
}

int CRightsDatabase::SetPassword(int id, const CString& password) {
  AssertLocked();
  if (FindUserById(id) == nullptr) return 0;
  const CString hash = HashAccountPassword(password);
  // Leaves the old password in force when hashing fails, before the file is opened.
  if (hash.IsEmpty()) return 0;
  if (!EditElement(kUserXPath, id, [&](CXmlDocument&, const CXmlNode& element) {
        return element.SetAttribute(u"password", hash.view());
      })) {
    return 0;
  }
  // Used without a null test: it relies on FindUserById having found the id above and on the lock
  // keeping the account in place since.
  FindAccount(id)->m_password = hash;
  return 1;
}

int CRightsDatabase::SetValidity(int id, const CString& startTime, const CString& endTime) {
  AssertLocked();
  if (FindUserById(id) == nullptr) return 0;
  if (!EditElement(kUserXPath, id, [&](CXmlDocument&, const CXmlNode& element) {
        // Both ends go out in one save, so the file does not pair a new start with an old end.
        return SetAttributes(element, {{u"startTime", startTime}, {u"endTime", endTime}});
      })) {
    return 0;
  }
  CUserRecord* user = FindAccount(id);
  user->m_startTime = startTime;
  user->m_endTime = endTime;
  return 1;
}

// Changes the limits and notes of an account but not its group, so the session count is checked
// against the group the account already has. In group 204 a userNumber of 5 is accepted; in a
// group limited to one session it gives 0 and changes nothing.
int CRightsDatabase::SetUserInfo(int id, int userNumber, int copyLimit, int copyTimeLimit, const CString& classify,
                                 const CString& memo) {
  AssertLocked();
  const CUserRecord* found = FindUserById(id);
  if (found == nullptr || !IsAllowedUserNumber(found->m_group, userNumber)) return 0;
  copyLimit = HoldToCopyLimitCeiling(copyLimit);
  if (!EditElement(kUserXPath, id, [&](CXmlDocument&, const CXmlNode& element) {
        return SetAttributes(element, {{u"user_number", IntToText(userNumber)},
                                       {u"copyLimit", IntToText(copyLimit)},
                                       {u"copyTimeLimit", IntToText(copyTimeLimit)},
                                       {u"classify", classify},
                                       {u"memo", memo}});
      })) {
    return 0;
  }
  CUserRecord* user = FindAccount(id);
  user->m_userNumber = userNumber;
  user->m_copyLimit = copyLimit;
  user->m_copyTimeLimit = copyTimeLimit;
  user->m_classify = classify;
  user->m_memo = memo;
  return 1;
}

int CRightsDatabase::RenameUser(int id, const CString& name) {
  AssertLocked();
  if (FindUserById(id) == nullptr) return 0;
  const CString stripped = StripName(name);
  if (!IsUsableAccountName(stripped)) return 0;
  // Compares without regard to case but skips the account itself, so "amy" can become "Amy" while
  // a second account cannot take "AMY".
  const bool taken = std::any_of(m_accounts.begin(), m_accounts.end(), [&](const CUserRecord& user) {
    return user.m_id != id && user.m_name.CompareNoCase(stripped) == 0;
  });
  if (taken) return 0;
  if (!EditElement(kUserXPath, id, [&](CXmlDocument&, const CXmlNode& element) {
        return element.SetAttribute(u"name", stripped.view());
      })) {
    return 0;
  }
  FindAccount(id)->m_name = stripped;
  return 1;
}

// Returns the new client's id, or -1 for a name in use, a damaged document, used-up ids or a
// failed save.
int CRightsDatabase::AddClient(const CString& name, int maxUser, int access, const CString& startTime,
                               const CString& endTime, int maxImageNumber, const CString& classify) {
  AssertLocked();
  if (FindClientIdByName(name) > 0) return -1;
  CXmlDocumentPtr document = OpenDocument();
  CXmlNode clients = document ? document->SelectSingleNode(u"//clients") : CXmlNode();
  if (!clients) return -1;
  const int id = GetMaxId(m_maxID) + 1;
  if (id >= kFirstIpClientId) return -1;
  // The id comes first, followed by the attributes shared with ModifyClient.
  AttributeList attributes{{u"id", IntToText(id)}};
  for (auto& attribute : ClientAttributes(name, maxUser, access, startTime, endTime, maxImageNumber, classify)) {
    attributes.push_back(std::move(attribute));
  }
  const CXmlNode element = AppendElement(*document, clients, u"client", attributes);
  if (!element || !document->GetDocumentElement().SetAttribute(u"maxID", IntToText(id).view()) ||
      !SaveDocument(*document)) {
    return -1;
  }
  m_maxID = id;
  // Unlike accounts, clients are not patched field by field: the list is loaded from the document
  // just saved, so attributes are turned into records in one place.
  LoadClients(*document);
  return id;
}

// Does not look the client up in memory first; an unknown id matches no element in EditElement and
// comes back as 0.
int CRightsDatabase::ModifyClient(int id, const CString& name, int maxUser, int access, const CString& startTime,
                                  const CString& endTime, int maxImageNumber, const CString& classify) {
  AssertLocked();
  CXmlDocumentPtr document = EditElement(kClientXPath, id, [&](CXmlDocument&, const CXmlNode& element) {
    return SetAttributes(element,
                         ClientAttributes(name, maxUser, access, startTime, endTime, maxImageNumber, classify));
  });
  if (!document) return 0;
  LoadClients(*document);
  return 1;
}

// The address ranges are children of the client's element, so they go with it.
int CRightsDatabase::DeleteClient(int id) {
  AssertLocked();
  CXmlDocumentPtr document =
      EditElement(kClientXPath, id, [](CXmlDocument&, const CXmlNode& element) { return RemoveFromParent(element); });
  if (!document) return 0;
  LoadClients(*document);
  return 1;
}

int CRightsDatabase::AddIpRange(int clientId, const CString& sub, const CString& startText, const CString& endText) {
  AssertLocked();
  const CClientRecord* client = FindClientById(clientId);
  CIpRange range;
  if (client == nullptr || !CIpRange::FromTexts(sub, startText, endText, &range)) return 0;
  // Compares the parsed bounds, not the texts. Only a range with both bounds equal counts as
  // present; one that merely overlaps another is accepted.
  const bool present = std::any_of(client->m_ranges.begin(), client->m_ranges.end(), [&](const CIpRange& r) {
    return r.m_start == range.m_start && r.m_end == range.m_end;
  });
  if (present) return 0;
  CXmlDocumentPtr document = EditElement(kClientXPath, clientId, [&](CXmlDocument& doc, const CXmlNode& element) {
    return static_cast<bool>(
        AppendElement(doc, element, u"ip", {{u"sub", sub}, {u"start", startText}, {u"end", endText}}));
  });
  if (!document) return 0;
  LoadClients(*document);
  return 1;
}

// Finds the range by the texts stored in the file, so both must be spelled as they were when it
// was added. One matching element is removed per call.
int CRightsDatabase::DeleteIpRange(int clientId, const CString& startText, const CString& endText) {
  AssertLocked();
  if (FindClientById(clientId) == nullptr) return 0;
  CXmlDocumentPtr document = EditElement(kClientXPath, clientId, [&](CXmlDocument&, const CXmlNode& element) {
    const CXmlNode ip =
        element.SelectSingleNode(u"ip[@start = $start and @end = $end]", {{u"start", startText}, {u"end", endText}});
    // A false result, also when no range matches, makes EditElement give up without saving.
    return ip && RemoveFromParent(ip);
  });
  if (!document) return 0;
  LoadClients(*document);
  return 1;
}

// Changes the existing element instead of deleting and adding, so the range keeps its place among
// the client's ranges and the change takes a single save.
int CRightsDatabase::ReplaceIpRange(int clientId, const CString& oldStart, const CString& oldEnd, const CString& sub,
                                    const CString& startText, const CString& endText) {
  AssertLocked();
  const CClientRecord* client = FindClientById(clientId);
  CIpRange old;
  CIpRange range;
  if (client == nullptr || !CIpRange::FromTexts(CString(), oldStart, oldEnd, &old) ||
      !CIpRange::FromTexts(sub, startText, endText, &range)) {
    return 0;
  }
  const auto same = [](const CIpRange& a, const CIpRange& b) { return a.m_start == b.m_start && a.m_end == b.m_end; };
  const auto& ranges = client->m_ranges;
  const auto replaced = std::find_if(ranges.begin(), ranges.end(), [&](const CIpRange& r) { return same(r, old); });
  if (replaced == ranges.end()) return 0;
  // Skips the entry being replaced by its address, so a range may keep its bounds and change only
  // its sub. With ranges 10-20 and 30-40, turning the first into 30-40 is refused, while 10-20 to
  // 10-20 goes through.
  const bool taken =
      std::any_of(ranges.begin(), ranges.end(), [&](const CIpRange& r) { return &r != &*replaced && same(r, range); });
  if (taken) return 0;
  CXmlDocumentPtr document = EditElement(kClientXPath, clientId, [&](CXmlDocument&, const CXmlNode& element) {
    // The old range was matched by its bounds in memory, but here it is matched by its texts. Both
    // must succeed, or the call returns 0 with the file unchanged.
    const CXmlNode ip =
        element.SelectSingleNode(u"ip[@start = $start and @end = $end]", {{u"start", oldStart}, {u"end", oldEnd}});
    return ip && SetAttributes(ip, {{u"sub", sub}, {u"start", startText}, {u"end", endText}});
  });
  if (!document) return 0;
  LoadClients(*document);
  return 1;
}
