// Test support of the search handlers: the local library of WithLocalLibrary, a rights
// database on the same fault file system, the store's request services, a connection whose
// data folder "/data" takes the logs, and requests served through ServeLocalRequest from
// 127.0.0.1 by an account with an open session.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/letter_hex.h"
#include "common/number_text.h"
#include "common/scoped_lock.h"
#include "common/xml_access.h"
#include "platform/byte_order.h"
#include "platform/clock.h"
#include "service/library/book_store.h"
#include "service/library/library_fixture_for_tests.h"
#include "service/request/request_services.h"
#include "service/server/local_server.h"
#include "service/server/rights_database.h"
#include "service/server/server_test_fixture.h"
#include "service/server/session_token.h"

namespace orvi::test {

// One served request: its status, and for status 0 the reply kind, type and UTF-16 text.
struct ServedReply {
  int status = 0;
  int kind = 0;
  CString type;
  CString text;
};

// The values of the nodes (attributes or elements) xpath selects in the document, in document
// order; {"(not well-formed)"} when it does not parse.
inline std::vector<CString> SelectValues(const CString& document, std::u16string_view xpath) {
  CXmlDocumentPtr xml = LoadXmlString(document.view());
  if (!xml) return {u"(not well-formed)"};
  std::vector<CString> values;
  for (const CXmlNode& node : xml->SelectNodes(xpath)) values.push_back(node.GetText());
  return values;
}

// The "number" of each class a classification list shows, by class id; {-1: ...} when it does
// not parse.
inline std::map<int, CString> ClassNumbersOf(const CString& document) {
  CXmlDocumentPtr xml = LoadXmlString(document.view());
  if (!xml) return {{-1, u"(not well-formed)"}};
  std::map<int, CString> numbers;
  for (const CXmlNode& item : xml->SelectNodes(u"/data//item[@number]")) {
    numbers[TextToInt(item.GetAttribute(u"ID"))] = item.GetAttribute(u"number");
  }
  return numbers;
}

class WithLibraryRequests : public WithLocalLibrary {
 protected:
  static constexpr uint32_t kLocalHost = 0x7F000001;
  static constexpr int64_t kTestNow = 1301572800;  // 2011-03-31 12:00:00 UTC

  void SetUp() override {
    WithLocalLibrary::SetUp();
    CDataSource::SetFactory(ConnectionKind::kLocal, [] { return new FakeServerConnection; });
    auto* connection = static_cast<FakeServerConnection*>(CDataSource::GetInstance(0));
    connection->SetSessionLimit(10);
    m_connection.reset(connection);
    m_connection->Init(u"", u"", 0, u"/program", u"/data");
    m_server.emplace(m_connection.get());
    m_install.emplace(m_server->Get().Services());
  }
  void TearDown() override {
    m_install.reset();
    CRightsDatabase::Release();
    m_server.reset();
    m_connection.reset();
    CDataSource::SetFactory(ConnectionKind::kLocal, nullptr);
    WithLocalLibrary::TearDown();
  }

  // Loads rights.xml of the text (UTF-16LE with the byte-order mark) into the database.
  void LoadRights(std::u16string_view xml) {
    CScopedLock hold(&CBookStore::GetLock());
    std::string bytes("\xFF\xFE", 2);
    orvi::AppendUtf16LE(&bytes, xml);
    m_fs.PutFile("/data/rights.xml", bytes);
    ASSERT_EQ(CRightsDatabase::GetInstance()->Load(u"/data/rights.xml"), 1);
    m_server->Get();
  }
  // Opens a session of the account (ordinary group, from 127.0.0.1); the token requests carry,
  // empty when the session does not open. *session (when given) its number.
  static CString OpenSession(int userId, int* session = nullptr) {
    CScopedLock hold(&CBookStore::GetLock());
    CRightsDatabase& database = *CRightsDatabase::GetInstance();
    const CUserRecord* user = database.FindUserById(userId);
    const int number = user ? database.OpenSession(userId, kLocalHost, user->m_group) : -1;
    if (session) *session = number;
    return number > 0 ? MakeSessionToken(user->m_name, userId, number, kLocalHost) : CString();
  }
  // Serves "=user~<token>@" + request + "encoding~utf16@" from 127.0.0.1.
  ServedReply Serve(const CString& token, const CString& request) {
    ServedReply reply;
    int length = 0;
    std::unique_ptr<BYTE[]> buffer;
    reply.status = ServeLocalRequest(m_server->Get(), u"=user~" + token + u"@" + request + u"encoding~utf16@",
                                     kLocalHost, reply.kind, reply.type, length, buffer);
    if (buffer && length >= 2)
      reply.text = CString(orvi::LoadUtf16LE(buffer.get(), static_cast<size_t>(length / 2 - 1)));
    return reply;
  }
  // The text of a UTF-16 log of the data folder ("Search-2011-03.log"); empty when missing.
  CString Utf16Log(const char* name) const {
    std::string bytes = m_fs.GetFile(std::string("/data/log/") + name).value_or("");
    if (bytes.starts_with("\xFF\xFE")) bytes.erase(0, 2);
    return CString(orvi::LoadUtf16LE(bytes.data(), bytes.size() / 2));
  }

  ScopedServerSettings m_settings;
  ScopedTimeZone m_zone{"UTC"};
  orvi::ScopedFakeClock m_clock{kTestNow};
  std::unique_ptr<CDataSource> m_connection;
  std::optional<TestServerContext> m_server;       // over m_connection
  std::optional<ScopedRequestServices> m_install;  // m_server's context's own, as the local connection does
};

// Databases 1 and 2, listed in that order, each of two books of two chapters:
//   database 1: 周易 "ZY" (易類, 10), 尚書 "SS" (書類, 11);
//   database 2: 史記 "SJ" (正史類, 16, in 史部 3), 易傳 "YZ" (易類, 10);
// "元" is in both chapters of 周易, the second of 尚書 and of 史記 and the first of 易傳; the
// catalogue texts are the titles, so "易" finds 周易 and 易傳. Accounts: "Li" (11) sees every
// class; "Wang" (12) belongs to a client restricted to 史部. Both have a session open.
class WithSearchLibrary : public WithLibraryRequests {
 protected:
  void SetUp() override {
    WithLibraryRequests::SetUp();
    CScopedLock hold(&CBookStore::GetLock());
    UseDatabases({1, 2});
    m_yi = AddTestBook(1, {u"ZY", u"經部/易類", u"周易", Chapters(u"乾元亨利貞", u"坤元亨")});
    m_shu = AddTestBook(1, {u"SS", u"經部/書類", u"尚書", Chapters(u"曰若稽古帝堯", u"元首明哉")});
    m_shi = AddTestBook(2, {u"SJ", u"史部/正史類", u"史記", Chapters(u"黃帝者少典之子", u"元年春")});
    m_yi2 = AddTestBook(2, {u"YZ", u"經部/易類", u"易傳", Chapters(u"大哉乾元", u"至哉坤")});
    LoadRights(
        uR"(<rights SessionID="100" maxID="40" maxInterval="3600"><clients>
<client id="1" name="Open" access="2" maxUser="9"/>
<client id="2" name="Annals" access="2" maxUser="9" classify="3"/>
</clients><users>
<user id="11" client="1" name="Li" group="201" user_number="3"/>
<user id="12" client="2" name="Wang" group="201" user_number="3"/>
</users></rights>)");
    m_li = OpenSession(11, &m_liSession);
    m_wang = OpenSession(12);
    ASSERT_FALSE(m_li.IsEmpty());
    ASSERT_FALSE(m_wang.IsEmpty());
  }

  static std::vector<TestChapter> Chapters(const CString& first, const CString& second) {
    return {{u"c1", DocumentMarkup(first)}, {u"c2", DocumentMarkup(second)}};
  }

  AddedBook m_yi, m_shu, m_shi, m_yi2;
  CString m_li, m_wang;
  int m_liSession = 0;
};

}  // namespace orvi::test
