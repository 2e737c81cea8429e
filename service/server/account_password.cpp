/*
 * Makes and checks the stored text of an account password. CheckAccountPassword chooses a route by
 * the marker: a hash goes to libsodium, other text is compared with a fresh run of
 * TransformPassword. OldFormPlainText prepares the bytes for both that transform and the room
 * test, so the two agree on cut and padding. The hash costs are process-wide atomics, read when a
 * hash is made and again when one is judged stale.
 */
#include "service/server/account_password.h"

#include <sodium.h>

#include <atomic>
#include <string>

#include "platform/code_page.h"
#include "platform/utf.h"
#include "service/server/session_cipher.h"

namespace {

constexpr int kCutUnits = 32;
constexpr int kPadBelowUnits = 8;
constexpr size_t kOldRoomBytes = 40;
constexpr char16_t kHashMarker[] = u"$argon2id$";

std::atomic<uint64_t> g_opsLimit{kDefaultPasswordHashOps};
std::atomic<size_t> g_memLimit{kDefaultPasswordHashMemBytes};

bool SodiumReady() {
  // The static is initialised once, even when threads arrive together. sodium_init gives 1 when
  // the library was already set up, so only a negative result is a failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// A string whose bytes are wiped when it goes.
struct SecretBytes {
  std::string bytes;
  ~SecretBytes() {
    if (!bytes.empty()) sodium_memzero(bytes.data(), bytes.size());
  }
};

// The ANSI bytes that the old form enciphers, before the zero padding.
void OldFormPlainText(const CString& password, SecretBytes* out) {
  CString text = password.Left(kCutUnits);
  // Length is counted in UTF-16 units before conversion: a 7-unit password gets the pad text, an
  // 8-unit one does not.
  if (text.GetLength() < kPadBelowUnits) text += GetSessionPadText();
  out->bytes = orvi::Utf16ToCodePage(text.view(), orvi::GetAnsiCodePage());
}

}  // namespace

CString TransformPassword(const CString& password) {
  if (!HasSessionCipherSettings()) return CString();
  SecretBytes plain;
  OldFormPlainText(password, &plain);
  // Rounds up to whole cipher blocks: 11 bytes become 16, and 8 stay 8.
  plain.bytes.resize((plain.bytes.size() + 7) / 8 * 8, '\0');
  if (plain.bytes.empty() || !EncipherWithSessionKey(plain.bytes)) return CString();
  return BytesToLetterForm(plain.bytes);
}

bool FitsOldPasswordRoom(const CString& password) {
  SecretBytes plain;
  OldFormPlainText(password, &plain);
  return plain.bytes.size() <= kOldRoomBytes;
}

bool IsHashedPasswordForm(const CString& stored) { return stored.StartsWith(kHashMarker); }

CString HashAccountPassword(const CString& password) {
  if (!SodiumReady()) return CString();
  SecretBytes utf8;
  utf8.bytes = orvi::Utf16ToUtf8(password.view());
  char hash[crypto_pwhash_STRBYTES];
  // Naming the algorithm keeps the output in step with kHashMarker, whatever libsodium's default
  // is.
  if (crypto_pwhash_str_alg(hash, utf8.bytes.data(), utf8.bytes.size(), g_opsLimit.load(), g_memLimit.load(),
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return CString();
  }
  return CString::FromUtf8(hash);
}

PasswordCheck CheckAccountPassword(const CString& stored, const CString& password) {
  if (IsHashedPasswordForm(stored)) {
    if (!SodiumReady()) return PasswordCheck::kMismatch;
    const std::string hash = stored.ToUtf8();
    SecretBytes utf8;
    utf8.bytes = orvi::Utf16ToUtf8(password.view());
    if (crypto_pwhash_str_verify(hash.c_str(), utf8.bytes.data(), utf8.bytes.size()) != 0) {
      return PasswordCheck::kMismatch;
    }
    // Any nonzero answer, an error included, counts as stale, since the password has already been
    // verified.
    const int stale = crypto_pwhash_str_needs_rehash(hash.c_str(), g_opsLimit.load(), g_memLimit.load());
    return stale == 0 ? PasswordCheck::kMatch : PasswordCheck::kMatchStale;
  }
  if (stored.IsEmpty() || !FitsOldPasswordRoom(password)) return PasswordCheck::kMismatch;
  const CString transformed = TransformPassword(password);
  // The comparison below reads the stored length from both buffers, so unequal lengths must leave
  // here first.
  if (transformed.GetLength() != stored.GetLength() || transformed.IsEmpty()) return PasswordCheck::kMismatch;
  const bool same = sodium_memcmp(transformed.GetString(), stored.GetString(),
                                  static_cast<size_t>(stored.GetLength()) * sizeof(char16_t)) == 0;
  return same ? PasswordCheck::kMatchStale : PasswordCheck::kMismatch;
}

bool SetPasswordHashCosts(uint64_t opsLimit, size_t memLimitBytes) {
  if (opsLimit < crypto_pwhash_OPSLIMIT_MIN || opsLimit > crypto_pwhash_OPSLIMIT_MAX) return false;
  if (memLimitBytes < crypto_pwhash_MEMLIMIT_MIN || memLimitBytes > crypto_pwhash_MEMLIMIT_MAX) return false;
  g_opsLimit.store(opsLimit);
  g_memLimit.store(memLimitBytes);
  return true;
}
