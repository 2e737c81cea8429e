/*
 * Checks the store-backed request services against a fake book store and a small rights text. The
 * fixture puts the fake store behind CBookStore's factory and loads the accounts, so narrowing a
 * request runs from the account's restriction down to the fake's class filters, which log what
 * they were asked. Other tests cover results recorded into a session, the plain answers of the
 * store, the same questions without a store, and swapping the installed services. The store
 * instance and the log are static, so the fixture resets them between tests.
 */
#include "service/server/store_request_services.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/scoped_lock.h"
#include "service/library/book_store.h"
#include "service/library/fake_book_store.h"
#include "service/request/server_request.h"
#include "service/server/rights_database.h"
#include "service/server/server_test_fixture.h"
#include "storage/fulltext/query_parser.h"

namespace {

using orvi::test::FakeBookStore;

// A store of two databases with field captions, whose class filters keep the ids whose
// last digit the selection names, and note each call.
class NarrowingBookStore : public FakeBookStore {
 public:
  NarrowingBookStore() {
    // The last numbers, 30 and 12, add up to the 42 chapters that the library size test expects.
    m_databaseList.push_back({1, u"dbBook1", u"", 2, 30});
    m_databaseList.push_back({2, u"dbBook2", u"", 1, 12});
    m_fieldCaptions = {{u"TI", u"題名"}, {u"AU", u"作者"}};
  }
  bool FilterByClassifyEx(const CString& table, const CString& column, CIntArray& ids,
                          const CString& selection) override {
    calls.push_back(table + u" " + column + u" " + selection);
    CIntArray kept;
    for (int id : ids) {
      if (Keeps(selection, id)) kept.Add(id);
    }
    ids = std::move(kept);
    return true;
  }
  bool FilterHitsByClassify(const CString& table, const CString& column, CIdValueList& hits,
                            const CString& selection) override {
    calls.push_back(table + u" " + column + u" " + selection);
    // Only the first number of a hit, its id, decides; the second is carried along untouched.
    std::erase_if(hits, [&](const std::pair<int, int>& hit) { return !Keeps(selection, hit.first); });
    return true;
  }

  // Static because the factory creates the store, so a test has no pointer to the object that made
  // the notes.
  static inline std::vector<CString> calls;

 private:
  // Looks for the id's last digit as a character: 40000002 gives '2', which "1,2" contains. An
  // empty selection keeps nothing.
  static bool Keeps(const CString& selection, int id) {
    return selection.Find(static_cast<char16_t>(u'0' + id % 10)) >= 0;
  }
};

// Accounts: 3 (group 201, "1,2") of client 7 ("2,3"); 9 (group 203) and 10 (group 202)
// with selections of their own; 11 (group 201, "5") of a client that does not exist.
constexpr char16_t kRights[] =
    u"<rights><clients><client id='7' name='A' classify='2,3'/><client id='12' name='B'/></clients><users>"
    u"<user id='3' client='7' name='Li' group='201' classify='1,2'/>"
    u"<user id='9' client='12' name='Sys' group='203' classify='1'/>"
    u"<user id='10' client='7' name='Cli' group='202' classify='1'/>"
    u"<user id='11' client='99' name='Lost' group='201' classify='5'/>"
    u"</users></rights>";

class StoreRequestServicesTest : public orvi::test::RightsTest {
 protected:
  void SetUp() override {
    // The old instance has to go first, or it could be used on in place of one from the new
    // factory.
    CBookStore::ReleaseInstance();
    CBookStore::SetFactory([] { return new NarrowingBookStore; });
    NarrowingBookStore::calls.clear();
    LoadRights(kRights);
  }
  void TearDown() override {
    CBookStore::ReleaseInstance();
    CBookStore::SetFactory({});
    RightsTest::TearDown();
  }

  // Declared before m_install, which refers to it, so it is built first and destroyed last.
  CStoreRequestServices m_services;
  ScopedRequestServices m_install{m_services};
};

TEST_F(StoreRequestServicesTest, ClassRestrictionOfTheAccountAndItsClient) {
  CScopedLock hold(&CBookStore::GetLock());
  struct Case {
    int userId;
    bool found;
    bool seesEverything;
    CString account;
    CString client;
  };
  // Accounts 9 and 10 see everything, yet their selections are still reported. Account 11 names
  // client 99, which kRights lacks, so its client selection is empty. Account 42 is unknown and
  // leaves the restriction at its defaults.
  const Case cases[] = {
      {3, true, false, u"1,2", u"2,3"}, {9, true, true, u"1", u""},   {10, true, true, u"1", u"2,3"},
      {11, true, false, u"5", u""},     {42, false, false, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userId);
    CUserClassRestriction restriction;
    EXPECT_EQ(m_services.FindUserClassRestriction(c.userId, &restriction), c.found);
    EXPECT_EQ(restriction.seesEverything, c.seesEverything);
    EXPECT_EQ(restriction.accountSelection, c.account);
    EXPECT_EQ(restriction.clientSelection, c.client);
  }
}

TEST_F(StoreRequestServicesTest, RequestsNarrowThroughTheStoresClassFilters) {
  CScopedLock hold(&CBookStore::GetLock());
  CServerRequest request;
  request.SetUser(3, 1);
  // The account's "1,2" leaves 1, 2, 12 and 40000002; the client's "2,3" then drops 1. An id has
  // to pass both selections.
  CIntArray ids(std::vector<int32_t>{1, 2, 3, 12, 40000002});
  ASSERT_TRUE(request.GetUserClassifyFilter(ids));
  EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), (std::vector<int>{2, 12, 40000002}));

  // "1,2" drops 33, then "2,3" drops 1, so only 22 is left.
  CIdValueList hits = {{1, 4}, {22, 5}, {33, 6}};
  ASSERT_TRUE(request.GetUserClassifyHitFilter(hits));
  EXPECT_EQ(hits, (CIdValueList{{22, 5}}));
  // Comparing the whole log pins the order, account before client, and the table: metadata for
  // ids, content for hits.
  EXPECT_EQ(NarrowingBookStore::calls,
            (std::vector<CString>{u"metadata classify_PMWT 1,2", u"metadata classify_PMWT 2,3",
                                  u"content classify_PMWT 1,2", u"content classify_PMWT 2,3"}));

  // Administrators pass unnarrowed; an account whose client is gone keeps its own restriction.
  request.SetUser(9, 1);
  // Narrowing by account 9's own "1" would drop 5, so a count of 2 shows that no filter ran. The
  // untouched list then serves account 11.
  CIntArray all(std::vector<int32_t>{1, 5});
  EXPECT_TRUE(request.GetUserClassifyFilter(all));
  EXPECT_EQ(all.GetCount(), 2);
  request.SetUser(11, 1);
  EXPECT_TRUE(request.GetUserClassifyFilter(all));
  EXPECT_EQ(std::vector<int>(all.begin(), all.end()), (std::vector<int>{5}));
}

TEST_F(StoreRequestServicesTest, RecordedResultsGoToTheAccountsSession) {
  CScopedLock hold(&CBookStore::GetLock());
  CUserRecord* user = CRightsDatabase::GetInstance()->FindUserById(3);
  ASSERT_NE(user, nullptr);
  user->AddSession(3, 12, u"10.0.0.1");
  m_services.RecordSessionResult(3, 12, CIntArray(std::vector<int32_t>{4, 40000001}));
  m_services.RecordSessionResult(3, 99, CIntArray(std::vector<int32_t>{5}));   // no such session
  m_services.RecordSessionResult(42, 12, CIntArray(std::vector<int32_t>{6}));  // no such account
  // Still the first recorded list: the calls with an unknown session or account changed nothing
  // here.
  const CIntArray& books = user->FindSession(12)->GetSelectedBooks();
  EXPECT_EQ(std::vector<int>(books.begin(), books.end()), (std::vector<int>{4, 40000001}));
}

TEST_F(StoreRequestServicesTest, LibrarySizeCaptionsAndQueryXml) {
  EXPECT_EQ(m_services.GetTotalChapterCount(), 42);
  EXPECT_EQ(m_services.GetFieldCaptions(),
            (std::vector<std::pair<CString, CString>>{{u"TI", u"題名"}, {u"AU", u"作者"}}));
  EXPECT_EQ(m_services.QueryToExprXml(u"山+水"), QueryToExprXml(u"山+水"));
  // Guards the comparison above, which would also hold if both sides gave an empty expression.
  EXPECT_NE(m_services.QueryToExprXml(u"山+水"), u"<Expr />");
  // An empty text, an unclosed parenthesis and an operator without its right operand.
  for (const char16_t* invalid : {u"", u"(山", u"山+"})
    EXPECT_EQ(m_services.QueryToExprXml(invalid), u"") << CString(invalid);
}

TEST_F(StoreRequestServicesTest, WithoutAStoreNothingIsAnsweredAndNothingMayBeSeen) {
  CBookStore::ReleaseInstance();
  CBookStore::SetFactory({});
  CIntArray ids(std::vector<int32_t>{1});
  CIdValueList hits = {{1, 1}};
  EXPECT_EQ(m_services.GetTotalChapterCount(), 0);
  EXPECT_TRUE(m_services.GetFieldCaptions().empty());
  EXPECT_FALSE(m_services.NarrowIdsToClasses(kMetadataTableName, ids, u"1"));
  EXPECT_FALSE(m_services.NarrowHitsToClasses(kContentTableName, hits, u"1"));
  // The lists keep their entries after a false, so the return value alone tells that no narrowing
  // took place.
  EXPECT_EQ(ids.GetCount(), 1);
  EXPECT_EQ(hits.size(), 1u);
}

TEST(StoreRequestServicesInstallTest, InstallsOneInstanceAndHandsBackThePrevious) {
  CRequestServices* previous = InstallStoreRequestServices();
  CRequestServices& installed = GetRequestServices();
  EXPECT_NE(dynamic_cast<CStoreRequestServices*>(&installed), nullptr);
  // The second call hands back what the first one installed, so its address must match.
  EXPECT_EQ(InstallStoreRequestServices(), &installed);
  // Puts the earlier services back so that later tests do not run with these.
  SetRequestServices(previous);
}

}  // namespace
