/*
 * Exercises tokens from the plain buffer up to the full session check. The first tests compare
 * buffers and letters for given names and numbers; hand-enciphered buffers and spoiled tokens then
 * show which malformed input the reader turns down. The account checks load a small rights text
 * and hold the store lock, while the other tests work without accounts. Making and reading need an
 * installed key, which ScopedServerSettings supplies for as long as it is in scope.
 */
#include "service/server/session_token.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "service/library/book_store.h"
#include "service/server/server_test_fixture.h"
#include "service/server/session_cipher.h"

namespace {

using orvi::test::RightsTest;
using orvi::test::ScopedServerSettings;

constexpr uint32_t kLocalHost = 0x7F000001;  // 127.0.0.1
constexpr uint32_t kInRange = 0x0A000005;    // 10.0.0.5
constexpr uint32_t kOutside = 0x0B000001;    // 11.0.0.1

std::string Bytes(std::string_view text) { return std::string(text); }

// The letters of a hand-made buffer enciphered with the test key.
CString Encipher(std::string buffer) {
  // Pads without adding a zero byte first, unlike BuildSessionTokenBuffer, so a text that ends on
  // a multiple of 8 reaches the reader with no terminator.
  buffer.resize((buffer.size() + 7) / 8 * 8, '\0');
  EXPECT_TRUE(EncipherWithSessionKey(buffer));
  return BytesToLetterForm(buffer);
}

TEST(SessionTokenBuffer, LiVectorAndItsToken) {
  ScopedServerSettings settings;
  const std::string buffer = BuildSessionTokenBuffer(u"Li", 5, 12, kLocalHost);
  // The literal is split after \x01 because the hex escape would otherwise take in the digits 12
  // that follow. The length is given since the text holds zero bytes: 4 of address, 9 of text and
  // 3 of zeros make 16.
  EXPECT_EQ(buffer, Bytes({"\x7F\x00\x00\x01"
                           "12,2,5,Li\x00\x00\x00",
                           16}));
  const CString token = MakeSessionToken(u"Li", 5, 12, kLocalHost);
  ASSERT_EQ(token.GetLength(), 32);
  for (char16_t u : token.view()) EXPECT_TRUE(u >= u'a' && u <= u'p');
  SessionTokenFields fields;
  ASSERT_TRUE(ReadSessionToken(token.view(), &fields));
  EXPECT_EQ(fields.address, kLocalHost);
  EXPECT_EQ(fields.sessionNumber, 12);
  EXPECT_EQ(fields.nameLength, 2);
  EXPECT_EQ(fields.userId, 5);
  EXPECT_EQ(fields.name, "Li");
}

TEST(SessionTokenBuffer, NamesAndIdsThatCannotReadBackGiveNoToken) {
  ScopedServerSettings settings;
  // A 中 takes two bytes in the ANSI code page, so 21 of them pass the limit of 40 characters but
  // not that of 40 bytes. At the largest numbers a 36-byte name fills 4 + 10 + 2 + 8 + 3 + 36 + 1
  // = 64 bytes, exactly 128 letters; one more byte pads to 72 bytes and 144 letters.
  const struct {
    const char* what;
    std::u16string name;
    int id;
    int session;
    bool made;
  } cases[] = {
      {"40 characters", std::u16string(40, u'n'), 5, 12, true},
      {"41 characters", std::u16string(41, u'n'), 5, 12, false},
      {"40 ANSI bytes", std::u16string(20, u'中'), 5, 12, true},
      {"42 ANSI bytes", std::u16string(21, u'中'), 5, 12, false},
      {"36 bytes at the largest numbers", std::u16string(36, u'n'), 16777215, INT_MAX, true},
      {"37 bytes at the largest numbers", std::u16string(37, u'n'), 16777215, INT_MAX, false},
      {"inner space", u"Li Wu", 5, 12, false},
      {"tab", u"Li\tWu", 5, 12, false},
      {"empty", u"", 5, 12, false},
      {"outside the code page", u"Li\U0001F600", 5, 12, false},
      {"id 0", u"Li", 0, 12, false},
      {"negative id", u"Li", -3, 12, false},
      {"shared account", kSharedAccountName, 16777217, 12, true},
  };
  for (const auto& c : cases) {
    const std::string buffer = BuildSessionTokenBuffer(c.name, c.id, c.session, kLocalHost);
    EXPECT_EQ(!buffer.empty(), c.made) << c.what;
    const CString token = MakeSessionToken(c.name, c.id, c.session, kLocalHost);
    EXPECT_EQ(!token.IsEmpty(), c.made) << c.what;
    SessionTokenFields fields;
    if (c.made) {
      EXPECT_TRUE(ReadSessionToken(token.view(), &fields)) << c.what;
    }
  }
}

TEST(SessionTokenBuffer, AccountNamesAreUsableUpToTheDerivedRoom) {
  ScopedServerSettings settings;
  // Names of 37 to 40 letters are refused although small numbers would still leave room for their
  // tokens; at 41 the character limit applies as well.
  for (int n = 1; n <= 41; ++n) {
    EXPECT_EQ(IsTokenAccountName(CString(u'n', n)), n <= kMaxAccountNameBytes) << n;
  }
  EXPECT_TRUE(IsTokenAccountName(CString(u'中', 18)));
  EXPECT_FALSE(IsTokenAccountName(CString(u'中', 19)));
  EXPECT_FALSE(IsTokenAccountName(u"Li\x01"));
  EXPECT_FALSE(IsTokenAccountName(u"Li Wu"));
  EXPECT_FALSE(IsTokenAccountName(u""));
}

TEST(SessionTokenRead, MalformedTokensAreRefusedWithoutReadingPastThem) {
  ScopedServerSettings settings;
  const CString li = MakeSessionToken(u"Li", 5, 12, kLocalHost);
  // The explicit length keeps the two zero bytes, at which a plain C string would end.
  const std::string address("\x7F\x00\x00\x01", 4);
  // The copies of li with a q or a tab keep its 32 letters, so they fail on the letter itself; 144
  // is a multiple of 16, so that run fails on the limit of 128. LiLiLiLiLiLi fills 4 + 8 + 12 = 24
  // bytes and so ends without a zero byte. The 41-letter name takes 52 bytes, padded to 56 or 112
  // letters, so the 40-byte room decides and not the token length.
  const struct {
    const char* what;
    CString token;
    bool valid;
  } cases[] = {
      {"empty", u"", false},
      {"only spaces", u"    ", false},
      {"15 letters", li.Left(15), false},
      {"17 letters", li + u'a', false},
      {"144 letters", CString(u'a', 144), false},
      {"spaces around", u"  " + li + u" ", true},
      {"128 letters and a space", CString(u'a', 128) + u' ', false},
      {"capital letters", CString(li).MakeUpper(), false},
      {"letter beyond p", li.Left(31) + u'q', false},
      {"tab inside", li.Left(16) + u'\t' + li.Mid(17), false},
      {"name with a space", Encipher(address + "12,5,5,Li Wu"), false},
      {"wrong name length", Encipher(address + "12,3,5,Li"), false},
      {"three fields", Encipher(address + "12,2,5"), false},
      {"no name", Encipher(address + "12,0,5,"), false},
      {"not a number", Encipher(address + "x,2,5,Li"), false},
      {"no zero byte, right length", Encipher(address + "12,12,5,LiLiLiLiLiLi"), true},
      {"no zero byte, wrong length", Encipher(address + "12,2,5,LiLiLiLiLiLiL"), false},
      {"name beyond the room", Encipher(address + "1,41,5," + std::string(41, 'n')), false},
      {"name at the room", Encipher(address + "1,40,5," + std::string(40, 'n')), true},
  };
  for (const auto& c : cases) {
    SessionTokenFields fields;
    EXPECT_EQ(ReadSessionToken(c.token.view(), &fields), c.valid) << c.what;
  }
}

TEST(SessionTokenRead, AnotherKeyOrNoKeyReadsNothing) {
  CString token;
  {
    // The key goes away with this scope while the token outlives it, so the next two checks run
    // with no key.
    ScopedServerSettings settings;
    token = MakeSessionToken(u"Li", 5, 12, kLocalHost);
  }
  SessionTokenFields fields;
  EXPECT_FALSE(ReadSessionToken(token.view(), &fields));
  EXPECT_TRUE(MakeSessionToken(u"Li", 5, 12, kLocalHost).IsEmpty());

  CCipherSettings other = orvi::test::TestCipherSettings();
  // One flipped bit makes a different key, under which the old token does not decipher to readable
  // fields.
  other.sessionKey[0] ^= 1;
  SetSessionCipherSettings(other);
  EXPECT_FALSE(ReadSessionToken(token.view(), &fields));
  // This key was installed without a scope object, so it has to be removed by hand or later tests
  // would start with it.
  ClearSessionCipherSettings();
}

constexpr char16_t kTokenRights[] =
    uR"(<rights SessionID="0" maxInterval="600">
  <clients>
    <client id="1" name="Ranged" access="1" maxUser="5"><ip start="10.0.0.1" end="10.0.0.9"/></client>
    <client id="2" name="Anywhere" access="2" maxUser="5"/>
    <client id="3" name="RangedOnly" access="3" maxUser="5"><ip start="10.0.0.1" end="10.0.0.9"/></client>
    <client id="4" name="Mixed" access="4" maxUser="5"><ip start="10.0.0.1" end="10.0.0.9"/></client>
  </clients>
  <users>
    <user id="5" name="Li" client="2" group="201" user_number="1"/>
    <user id="6" name="Wang" client="3" group="201" user_number="1"/>
    <user id="7" name="Zhao" client="4" group="201" user_number="1"/>
  </users>
</rights>)";

using SessionTokenCheck = RightsTest;

TEST_F(SessionTokenCheck, TokensResolveToTheirAccount) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = LoadRights(kTokenRights);
  int session = 0;
  // No session 12 has been opened; ParseSessionToken resolves the account without looking for one.
  EXPECT_EQ(ParseSessionToken(database, MakeSessionToken(u"Li", 5, 12, kLocalHost), session), 5);
  EXPECT_EQ(session, 12);

  // The garbage has 16 letters from a to p, so it passes the checks on length and letters and
  // fails once deciphered. Id 16777217 lies above the account ids, which lets the shared name
  // resolve, while 5 does not.
  const struct {
    const char* what;
    CString token;
    int result;
  } cases[] = {
      {"unknown name", MakeSessionToken(u"Chen", 5, 12, kLocalHost), status::kBadParameter},
      {"name of another id", MakeSessionToken(u"Li", 6, 12, kLocalHost), status::kBadParameter},
      {"no such id", MakeSessionToken(u"Li", 99, 12, kLocalHost), status::kBadParameter},
      {"shared account, IP-client id", MakeSessionToken(kSharedAccountName, 16777217, 3, kInRange), 16777217},
      {"shared account, account id", MakeSessionToken(kSharedAccountName, 5, 3, kInRange), status::kBadParameter},
      {"garbage", u"abcdefghijklmnop", status::kBadParameter},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSessionToken(database, c.token, session), c.result) << c.what;

  // A renamed or removed account's tokens stop working.
  database.GetAccounts()[0].m_name = u"Li2";
  EXPECT_EQ(ParseSessionToken(database, MakeSessionToken(u"Li", 5, 12, kLocalHost), session), status::kBadParameter);
}

TEST_F(SessionTokenCheck, ValidateSessionNeedsTheOpenSessionTheAddressAndAccess) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = LoadRights(kTokenRights);
  const CString li = MakeSessionToken(u"Li", 5, 12, kLocalHost);
  int session = 0;
  // The account and address are right but no session is open yet, which gives the timed-out status
  // and not the bad-parameter one.
  EXPECT_EQ(ValidateSession(database, li, kLocalHost, session), status::kSessionTimedOut);
  database.FindUserById(5)->AddSession(5, 12, u"127.0.0.1");
  EXPECT_EQ(ValidateSession(database, li, kLocalHost, session), 5);
  EXPECT_EQ(session, 12);
  EXPECT_EQ(ValidateSession(database, li, kInRange, session), status::kBadParameter)
      << "a token works only from its own address";
  EXPECT_EQ(ValidateSession(database, MakeSessionToken(u"Li", 5, 13, kLocalHost), kLocalHost, session),
            status::kSessionTimedOut);
  EXPECT_EQ(ValidateSession(database, u"x", kLocalHost, session), status::kBadParameter);

  // Access kind 3 refuses outside its ranges; kind 4 admits from anywhere.
  database.FindUserById(6)->AddSession(6, 20, u"11.0.0.1");
  database.FindUserById(7)->AddSession(7, 21, u"11.0.0.1");
  EXPECT_EQ(ValidateSession(database, MakeSessionToken(u"Wang", 6, 20, kOutside), kOutside, session),
            status::kBadParameter);
  EXPECT_EQ(ValidateSession(database, MakeSessionToken(u"Zhao", 7, 21, kOutside), kOutside, session), 7);
}

TEST(SessionTokenConcurrency, ThreadsMakeAndReadTokensAtOnce) {
  ScopedServerSettings settings;
  std::vector<std::thread> threads;
  // One slot per thread lets the threads count without a lock; the slots are read after the joins.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 1; i <= 200; ++i) {
        const CString token = MakeSessionToken(u"Li", t + 1, i, kLocalHost);
        SessionTokenFields fields;
        if (!ReadSessionToken(token.view(), &fields) || fields.sessionNumber != i || fields.userId != t + 1) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
