#include "service/server/history_password.h"

#include <sodium.h>

#include "service/server/account_password.h"

// The hash is the one of the account passwords (one Argon2id and one costs setting); only the
// unmarked stored forms differ: plain text here, the old cipher form there.
CString HashHistoryPassword(const CString& password) { return HashAccountPassword(password); }

HistoryPasswordCheck CheckHistoryPassword(const CString& stored, const CString& password) {
  if (IsHashedPasswordForm(stored)) {
    return CheckAccountPassword(stored, password) == PasswordCheck::kMismatch ? HistoryPasswordCheck::kMismatch
                                                                              : HistoryPasswordCheck::kMatch;
  }
  if (stored.GetLength() != password.GetLength()) return HistoryPasswordCheck::kMismatch;
  const bool same = sodium_memcmp(stored.GetString(), password.GetString(),
                                  static_cast<size_t>(stored.GetLength()) * sizeof(char16_t)) == 0;
  return same ? HistoryPasswordCheck::kMatchPlain : HistoryPasswordCheck::kMismatch;
}
