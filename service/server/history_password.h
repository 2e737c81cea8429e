// The protected form of the passwords of saved search histories ("history.mdb"), kept apart
// from the account passwords of rights.xml although both are Argon2id hashes.
//
// New forms are libsodium's crypto_pwhash_str with Argon2id and the costs of the account
// hashes (SetPasswordHashCosts), a text beginning "$argon2id$" that carries its salt and costs.
// Rows written before the hash was used hold the password itself; they still match, and the
// caller then replaces them with a hash.
#pragma once

#include "platform/cstring.h"

// A new salted hash of the password (its UTF-8 form); empty when it cannot be made (memory
// exhausted). Takes tens of milliseconds with the default costs. Any thread.
CString HashHistoryPassword(const CString& password);

enum class HistoryPasswordCheck {
  kMismatch,
  kMatch,       // matches a hash
  kMatchPlain,  // matches a stored plain text: the row should be re-hashed
};

// Compares a password with a stored form: a hash (by its marker) is verified by libsodium;
// any other stored text is compared with the password as it stands, in constant time for
// texts of equal length. Any thread.
HistoryPasswordCheck CheckHistoryPassword(const CString& stored, const CString& password);
