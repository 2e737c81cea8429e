/*
 * Tests the old and hashed password forms against fixed vectors, chosen equivalences and boundary
 * lengths. ScopedServerSettings supplies the session key that the old form needs, and the test of
 * the missing key leaves it out. Hash costs are global to the process, so a test that depends on
 * exact costs sets them itself.
 */
#include "service/server/account_password.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_util.h"
#include "service/server/server_test_fixture.h"
#include "service/server/session_cipher.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::ScopedServerSettings;

struct Vector {
  CString password;
  CString stored;
};

// service/server/testdata/password_vectors.txt, made by tools/make_password_vectors.py
// with Python's CAST5 under the test key: "<UTF-8 hex>\t<stored form>" per line.
std::vector<Vector> ReadVectors() {
  const CString path = CString::FromUtf8(orvi::test::SourceDir() + "/service/server/testdata/password_vectors.txt");
  std::unique_ptr<CByteBlock> block = ReadFileBlock(path);
  // A missing file is reported here without stopping, because a gtest ASSERT cannot be used in a
  // function that returns a value; the caller's size check then ends the test.
  EXPECT_TRUE(block);
  std::vector<Vector> vectors;
  if (!block) return vectors;
  std::istringstream lines(std::string(reinterpret_cast<const char*>(block->data.get()), block->length));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    std::string utf8;
    // Two hex digits make one byte, so "616263" becomes "abc". With the tab at position 0 the loop
    // does not run and the password is empty.
    for (size_t i = 0; i + 1 < tab; i += 2) utf8 += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    vectors.push_back({CString::FromUtf8(utf8), CString::FromUtf8(line.substr(tab + 1))});
  }
  return vectors;
}

TEST(OldPasswordForm, MatchesAnIndependentCast5) {
  ScopedServerSettings settings;
  const std::vector<Vector> vectors = ReadVectors();
  ASSERT_EQ(vectors.size(), 9u);
  for (const Vector& v : vectors) EXPECT_EQ(TransformPassword(v.password), v.stored) << v.password;
}

TEST(OldPasswordForm, PadTextAndCutEquivalences) {
  ScopedServerSettings settings;
  // The left side is 3 units long and gets the pad text; the right side already spells out the
  // same 11 units and is too long to be padded.
  EXPECT_EQ(TransformPassword(u"abc"), TransformPassword(u"abcPad.Txt!"));
  EXPECT_EQ(TransformPassword(u""), TransformPassword(u"Pad.Txt!"));
  EXPECT_NE(TransformPassword(u"abcdefg"), TransformPassword(u"abcdefgh"));
  const CString head(u'x', 32);
  EXPECT_EQ(TransformPassword(head + u"one"), TransformPassword(head + u"two"));
  // 32 one-byte characters fill four blocks, and the letter form spends two letters on each byte.
  EXPECT_EQ(TransformPassword(head).GetLength(), 64);
}

TEST(OldPasswordForm, NeedsTheSessionKey) {
  EXPECT_TRUE(TransformPassword(u"abc").IsEmpty());
  // Without a key the transform is empty too, so two empty texts must not count as a match.
  EXPECT_EQ(CheckAccountPassword(u"", u""), PasswordCheck::kMismatch);
  EXPECT_EQ(CheckAccountPassword(u"joacmkaepmnannlcnobajlmmpgboljok", u"abc"), PasswordCheck::kMismatch);
}

TEST(AccountPasswordCheck, OldAndHashedForms) {
  ScopedServerSettings settings;
  const CString hash = HashAccountPassword(u"secret 密碼");
  ASSERT_TRUE(IsHashedPasswordForm(hash)) << hash;
  EXPECT_NE(HashAccountPassword(u"secret 密碼"), hash) << "each hash has its own salt";
  const CString oldForm = TransformPassword(u"abc");
  const CString beyondRoom(u'中', 21);  // 42 ANSI bytes
  // The padded row matches because the old form cannot tell a typed pad text from an added one.
  // The last row fails on length: 10 characters against the 32 letters of a transformed "abc".
  const struct {
    const char* what;
    CString stored;
    CString password;
    PasswordCheck result;
  } cases[] = {
      {"hash, right password", hash, u"secret 密碼", PasswordCheck::kMatch},
      {"hash, wrong password", hash, u"secret 密码", PasswordCheck::kMismatch},
      {"hash, empty password", hash, u"", PasswordCheck::kMismatch},
      {"damaged hash", hash.Left(hash.GetLength() - 2), u"secret 密碼", PasswordCheck::kMismatch},
      {"old form, right password", oldForm, u"abc", PasswordCheck::kMatchStale},
      {"old form, padded password", oldForm, u"abcPad.Txt!", PasswordCheck::kMatchStale},
      {"old form, wrong password", oldForm, u"abd", PasswordCheck::kMismatch},
      {"old form beyond the room", TransformPassword(beyondRoom), beyondRoom, PasswordCheck::kMismatch},
      {"empty stored form, empty password", u"", u"", PasswordCheck::kMismatch},
      {"stored text of another kind", u"$2y$10$abc", u"abc", PasswordCheck::kMismatch},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckAccountPassword(c.stored, c.password), c.result) << c.what;
}

TEST(AccountPasswordCheck, HashesWithOtherCostsAreStale) {
  ScopedServerSettings settings;
  const CString cheap = HashAccountPassword(u"secret");
  // Raising the passes changes the current costs, so the earlier hash still verifies but is
  // reported as stale.
  ASSERT_TRUE(SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN + 1, crypto_pwhash_MEMLIMIT_MIN));
  EXPECT_EQ(CheckAccountPassword(cheap, u"secret"), PasswordCheck::kMatchStale);
  EXPECT_EQ(CheckAccountPassword(HashAccountPassword(u"secret"), u"secret"), PasswordCheck::kMatch);
  EXPECT_FALSE(SetPasswordHashCosts(0, crypto_pwhash_MEMLIMIT_MIN));
  EXPECT_FALSE(SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, 1024));
}

TEST(AccountPasswordCheck, DefaultCostsMakeAnArgon2idHash) {
  ASSERT_TRUE(SetPasswordHashCosts(kDefaultPasswordHashOps, kDefaultPasswordHashMemBytes));
  const CString hash = HashAccountPassword(u"secret");
  // The m field counts KiB, so 12 MiB appears as 12288.
  EXPECT_TRUE(hash.StartsWith(u"$argon2id$v=19$m=12288,t=3,p=1$")) << hash;
  EXPECT_EQ(CheckAccountPassword(hash, u"secret"), PasswordCheck::kMatch);
}

TEST(AccountPasswordCheck, LongPasswordsStayWithinBounds) {
  ScopedServerSettings settings;
  for (int n : {20, 21, 32, 33, 1000}) {
    const CString password(u'中', n);
    EXPECT_EQ(FitsOldPasswordRoom(password), n <= 20) << n;
    const CString oldForm = TransformPassword(password);
    // Each character takes two ANSI bytes, counted after the cut at 32 units: 20 give 40 bytes and
    // 80 letters; 21 give 42 bytes, rounded up to 48, and 96 letters.
    const int bytes = 2 * std::min(n, 32);
    EXPECT_EQ(oldForm.GetLength(), 2 * ((bytes + 7) / 8 * 8)) << "converted whole: " << n;
    const CString hash = HashAccountPassword(password);
    EXPECT_EQ(CheckAccountPassword(hash, password), PasswordCheck::kMatch) << n;
    // Left(32) returns the whole password up to 32 units, so only 33 and 1000 give a different
    // text and a mismatch.
    EXPECT_EQ(CheckAccountPassword(hash, password.Left(32)), n <= 32 ? PasswordCheck::kMatch : PasswordCheck::kMismatch)
        << "a hash takes the whole password: " << n;
  }
}

}  // namespace
