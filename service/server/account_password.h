// The stored forms of account passwords in rights.xml.
//
// New and changed passwords are stored as a salted one-way hash: libsodium's
// crypto_pwhash_str with Argon2id, a text that begins "$argon2id$" and carries its own
// salt and costs. The old stored form (TransformPassword) is still recognised: a log-in
// that matches it succeeds, and the caller then replaces it with a hash
// (CRightsDatabase::UpgradePassword), so the old forms disappear account by account.
//
// History passwords have a protected form of their own, kept apart from these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cstring.h"

// The old stored form: the password cut to its first 32 units, the pad text appended
// when it is shorter than 8, converted whole to the ANSI code page, zero bytes added up
// to a multiple of 8, enciphered with the session key block by block, in letter form.
// Empty when no session key is installed. Any thread.
CString TransformPassword(const CString& password);

// True when the ANSI form that TransformPassword enciphers takes at most the 40 bytes of
// room that the old form allowed. Only such passwords can match an old stored form.
bool FitsOldPasswordRoom(const CString& password);

// True when stored is a hash made by HashAccountPassword (by its "$argon2id$" marker).
bool IsHashedPasswordForm(const CString& stored);

// A new salted Argon2id hash of the password (its UTF-8 form, whole) with the current
// costs; empty when it cannot be made (memory exhausted). Takes tens of milliseconds.
// Any thread.
CString HashAccountPassword(const CString& password);

enum class PasswordCheck {
  kMismatch,    // the password does not match
  kMatch,       // matches a hash with the current costs
  kMatchStale,  // matches, but the stored form is the old one or a hash with other costs
};

// Compares a password with a stored form. An old form matches only when it is not empty,
// the password fits the old room and TransformPassword gives exactly the stored letters.
// A hash is verified by libsodium. Any other stored text never matches. Any thread.
PasswordCheck CheckAccountPassword(const CString& stored, const CString& password);

// The default Argon2id costs of new hashes: 3 passes over 12 MiB, near 50 ms on a desktop.
inline constexpr uint64_t kDefaultPasswordHashOps = 3;
inline constexpr size_t kDefaultPasswordHashMemBytes = 12u << 20;

// Sets the costs of new hashes (passes, memory in bytes); tests lower them to libsodium's
// minimum. False, nothing changed, for values outside libsodium's bounds. Set at start-up.
bool SetPasswordHashCosts(uint64_t opsLimit, size_t memLimitBytes);
