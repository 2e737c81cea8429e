/*
 * Answers the search history requests of a session: SAVE writes its searches as XML into one row
 * of an SQLite database, LOAD reads such a row back, and GET lists what the session holds. Save
 * and Load check the parameters first and then open a connection that lives for that call alone,
 * so an early return also closes it. Outcomes travel as message texts in the body, not as a
 * status. Passwords are compared by CheckHistoryPassword, which also tells a plain-text match
 * apart so that both paths can replace it with a hash.
 */
#include "service/server/history_handler.h"

#include <memory>

#include "common/path_pieces.h"
#include "common/xml_access.h"
#include "common/xml_escape.h"
#include "platform/ado_connection.h"
#include "platform/clock.h"
#include "service/library/book_store.h"
#include "service/server/history_password.h"
#include "service/server/request_handlers.h"
#include "service/server/rights_database.h"
#include "service/server/session_record.h"
#include "service/server/user_record.h"

namespace {

// Both limits are inclusive and count UTF-16 units: a name of 8 passes and one of 9 is refused, a
// password of 20 passes and one of 21 is refused.
constexpr int kMaxNameLength = 8;
constexpr int kMaxPasswordLength = 20;

// The texts for SAVE end in an exclamation mark and their LOAD counterparts do not; clients
// receive them as they stand, so the pairs cannot be merged.
constexpr char16_t kSaveNameLength[] = u"<message type='error'>名字長度須小於8個字符!</message>";
constexpr char16_t kSavePasswordLength[] = u"<message type='error'>密碼長度須小於20個字符!</message>";
constexpr char16_t kLoadNameLength[] = u"<message type='error'>名字長度須小於8個字符</message>";
constexpr char16_t kLoadPasswordLength[] = u"<message type='error'>密碼長度須小於20個字符</message>";
constexpr char16_t kNameCharacters[] = u"<message type='error'>名字只能使用英文字母和數字</message>";
constexpr char16_t kNoUser[] = u"<message type='error'>未找到用户，請確認您是否已經離綫！</message>";
constexpr char16_t kNoStorage[] = u"<message type='error'>系統配置不正確，找不到存儲區!</message>";
constexpr char16_t kNameTaken[] =
    u"<message type='error'>所選擇的存儲區名字已經使用，但是您提供的密碼不正確，請修改存儲區的名字或者密碼！</message>";
constexpr char16_t kSaveFailed[] = u"<message type='error'>保存檢索歷史失敗！</message>";
constexpr char16_t kSaved[] = u"<message type='success'>已經成功保存檢索歷史！</message>";
constexpr char16_t kNotFound[] = u"<message type='error'>未找到制定的存儲區，請修改存儲區的名字！</message>";
constexpr char16_t kWrongPassword[] = u"<message type='error'>您提供的密碼不正確，請修改密碼！</message>";
constexpr char16_t kLoaded[] = u"<message type='success'>已經成功裝載檢索歷史！</message>";

// The table, made on first use so that an empty file serves as an empty history database.
constexpr char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS tblHistory (name TEXT PRIMARY KEY NOT NULL, password TEXT NOT NULL, "
    "timeCreate TEXT NOT NULL, content TEXT NOT NULL DEFAULT '')";

// Accepts ASCII alone, so other letters such as 經 fail. An empty name passes the loop, which is
// why Save tests for it separately.
bool IsLetterOrDigitName(const CString& name) {
  for (char16_t unit : name.view()) {
    const bool letterOrDigit = (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
                               (unit >= u'0' && unit <= u'9');
    if (!letterOrDigit) return false;
  }
  return true;
}

}  // namespace

// A missing store, an unopened file and a failed table statement all give false, so callers have
// one message for them. The table statement runs on each open and changes nothing when the table
// exists.
bool CHistoryHandler::OpenHistoryDatabase(orvi::CAdoConnection& connection) {
  CBookStore* store = m_context.Store();
  if (!store || store->GetBasePath().IsEmpty()) return false;
  return connection.Open(JoinPath(store->GetBasePath(), u"history.mdb")) && connection.Execute(kCreateTable);
}

int CHistoryHandler::Process() {
  m_context.StoreLock().AssertHeld();
  switch (GetRequest().GetSubVerbCode()) {
    case RequestSubVerb::kSave: SetXmlBody(0, Save()); break;
    case RequestSubVerb::kLoad: {
      const CString message = Load();
      // Load signals saved content that is not XML by an empty message; the body is then left
      // unset, not set to an empty text.
      if (!message.IsEmpty()) SetXmlBody(0, message);
      break;
    }
    case RequestSubVerb::kGet: SetBody(0, ItemsXml(), u"text/xml"); break;
    default: break;
  }
  return 0;
}

// Checks run from cheap to costly, and the first failure decides the message: length of name,
// length of password, characters of name, session, database. So a_b with a password of 21 units is
// answered with the password message.
CString CHistoryHandler::Save() {
  CServerRequest& request = GetRequest();
  const CString name = request.GetParam(u"name");
  const CString password = request.GetDecodedParam(u"password");
  if (name.IsEmpty() || name.GetLength() > kMaxNameLength) return kSaveNameLength;
  if (password.GetLength() > kMaxPasswordLength) return kSavePasswordLength;
  if (!IsLetterOrDigitName(name)) return kNameCharacters;
  const CSessionRecord* session = m_context.Rights().FindSession(request.GetUserId(), request.GetSessionNumber());
  if (!session) return kNoUser;
  CString items;
  // The searches are turned into text before the database is opened, which keeps this work out of
  // the write transaction. A session without searches saves an empty list.
  for (const CSearchHistoryItem& item : session->GetHistory()) items += item.ToSavedXml();

  orvi::CAdoConnection connection;
  if (!OpenHistoryDatabase(connection)) return kNoStorage;
  // One transaction: the row is read, checked and written with no other writer in between, and
  // closing the connection on a failure rolls it back.
  if (!connection.Execute("BEGIN IMMEDIATE")) return kSaveFailed;
  // The name is bound as ?1 and so stays a value, whatever it contains.
  std::unique_ptr<orvi::CAdoRecordset> row =
      connection.OpenRecordset("SELECT password FROM tblHistory WHERE name = ?1", {name});
  if (!row) return kSaveFailed;
  const bool exists = !row->IsEOF();
  // A name not yet in the table has no password to compare; it counts as a match and goes on to
  // the INSERT.
  const HistoryPasswordCheck check = exists ? CheckHistoryPassword(row->GetText("password"), password)
                                            : HistoryPasswordCheck::kMatch;
  // Ends the query before the same connection writes and commits. What is needed from the row is
  // already in exists and check.
  row.reset();
  if (check == HistoryPasswordCheck::kMismatch) return kNameTaken;

  // Needed even when the stored hash matches, because the content carries a hash too. An empty
  // result means hashing failed, and returning here drops the transaction.
  const CString hash = HashHistoryPassword(password);
  if (hash.IsEmpty()) return kSaveFailed;
  // The hash is escaped for its attribute; items is already XML and goes in unchanged.
  const CString content = FormatText(u"<items password='%s'>%s</items>", EscapeXmlAttribute(hash.view()), items);
  bool written;
  // timeCreate is written by the INSERT alone, so a later save keeps the time of the first. The
  // password column changes just when the old value was plain text.
  if (!exists) {
    written = connection.Execute("INSERT INTO tblHistory (name, password, timeCreate, content) VALUES (?1, ?2, ?3, ?4)",
                                 {name, hash, orvi::CDbValue::Date(orvi::NowSeconds()), content});
  } else if (check == HistoryPasswordCheck::kMatchPlain) {
    written =
        connection.Execute("UPDATE tblHistory SET content = ?1, password = ?2 WHERE name = ?3", {content, hash, name});
  } else {
    written = connection.Execute("UPDATE tblHistory SET content = ?1 WHERE name = ?2", {content, name});
  }
  // Reads as (written && COMMIT) ? kSaved : kSaveFailed: a failed write skips the COMMIT, and
  // success is reported after the commit went through.
  return written && connection.Execute("COMMIT") ? kSaved : kSaveFailed;
}

// The password is judged before the session, so a wrong password is reported even when the session
// has ended. Nothing is added to the session until the stored content has parsed.
CString CHistoryHandler::Load() {
  CServerRequest& request = GetRequest();
  const CString name = request.GetParam(u"name");
  const CString password = request.GetDecodedParam(u"password");
  if (name.IsEmpty() || name.GetLength() > kMaxNameLength) return kLoadNameLength;
  if (password.GetLength() > kMaxPasswordLength) return kLoadPasswordLength;

  orvi::CAdoConnection connection;
  if (!OpenHistoryDatabase(connection)) return kNoStorage;
  std::unique_ptr<orvi::CAdoRecordset> row =
      connection.OpenRecordset("SELECT password, content FROM tblHistory WHERE name = ?1", {name});
  // A failed query and an absent name get the same answer.
  if (!row || row->IsEOF()) return kNotFound;
  // Both texts are copied out so that the row can be released before the UPDATE further down.
  const CString stored = row->GetText("password");
  const CString content = row->GetText("content");
  row.reset();
  const HistoryPasswordCheck check = CheckHistoryPassword(stored, password);
  if (check == HistoryPasswordCheck::kMismatch) return kWrongPassword;

  // Searches are added through the user record, which takes the session number; the session is
  // looked up first so that an ended one is reported instead.
  CUserRecord* user = m_context.Rights().FindUserById(request.GetUserId());
  if (!user || !user->FindSession(request.GetSessionNumber())) return kNoUser;
  CXmlDocumentPtr document = LoadXmlString(content.view());
  // Returning here also skips the re-hash, so such a row keeps its password as it was.
  if (!document) return CString();
  // Nodes come in document order, which is the order of saving, so the oldest search is appended
  // first.
  for (const CXmlNode& item : document->SelectNodes(u"//item")) {
    user->AddSearchHistoryFromXml(request.GetSessionNumber(), item);
  }
  if (check == HistoryPasswordCheck::kMatchPlain) {
    // The load has succeeded; a failed re-hash leaves the plain row for the next match.
    const CString hash = HashHistoryPassword(password);
    if (!hash.IsEmpty()) {
      // Load holds no transaction, so the row may have changed since it was read. Comparing the
      // password with the text read above makes the update miss such a row and leave the newer
      // password in place.
      connection.Execute("UPDATE tblHistory SET password = ?1 WHERE name = ?2 AND password = ?3", {hash, name, stored});
    }
  }
  return kLoaded;
}

CString CHistoryHandler::ItemsXml() {
  CServerRequest& request = GetRequest();
  const CString result = request.WriteResultXml(0, 0);
  const CSessionRecord* session = m_context.Rights().FindSession(request.GetUserId(), request.GetSessionNumber());
  if (!session) return FormatText(u"<items total='0'>%s</items>", result);
  const std::vector<CSearchHistoryItem>& history = session->GetHistory();
  CString items;
  // The test happens before the decrement, so the unsigned index never wraps: with 3 searches i
  // runs 2, 1, 0 and the numbers are 3, 2, 1, and with none the body is not entered.
  for (size_t i = history.size(); i-- > 0;) items += history[i].ToListXml(static_cast<int>(i) + 1, request.Services());
  return FormatText(u"<items total='%d'>%s%s</items>", static_cast<int>(history.size()), result, items);
}

// The factory drops its third argument, since the handler's constructor takes just the context and
// the request.
void RegisterHistoryHandler() {
  SetRequestHandlerFactory(RequestHandlerKind::kHistory,
                           [](CServerContext& context, const CServerRequest& request, uint32_t) {
                             return std::make_unique<CHistoryHandler>(context, request);
                           });
}
