// Session tokens: the text of small letters that a log-in hands to the client and that
// every later request carries as "user". It holds, enciphered with the session key, the
// client's address, the session number, the account id and the account name.
//
// Token layout before enciphering (names in the process's ANSI code page):
//   bytes 0-3   the client's IPv4 address, most significant byte first
//   from 4      "%d,%d,%d,%s" of session number, byte length of the name, account id,
//               name; then one zero byte
//   then        zero bytes up to the next multiple of 8
// The buffer is enciphered block by block and written in letter form (session_cipher.h).
//
// Every function that looks at accounts is given the rights database and runs under the
// store lock, as the rights database does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/status_codes.h"
#include "platform/cstring.h"
#include "platform/thread_annotations.h"
#include "service/library/book_store.h"
#include "service/server/rights_database.h"

// The account name of log-ins that admit an IP client by its address.
inline constexpr char16_t kSharedAccountName[] = u"『共用帳號』";

// A token has at most this many letters.
inline constexpr int kMaxSessionTokenLetters = 128;
// Room for an account name: characters, and bytes of its ANSI form.
inline constexpr int kMaxAccountNameCharacters = 40;
inline constexpr int kAccountNameRoomBytes = 40;
// The longest ANSI name (in bytes) whose token stays within 128 letters for every
// session number and every account id below 16777216: 4 address bytes, at most 10
// digits of session number, 2 of name length, 8 of id, 3 commas and the zero byte
// leave 64 - 28 = 36 bytes.
inline constexpr int kMaxAccountNameBytes = 36;

// What a token carries, read back.
struct SessionTokenFields {
  uint32_t address = 0;
  int sessionNumber = 0;
  int nameLength = 0;
  int userId = 0;
  std::string name;  // the ANSI bytes of the name
};

// The buffer before enciphering; empty when no readable token can be made: a name of
// more than 40 characters, an id of 0 or less, a name that is empty, holds white space
// or a zero, does not survive the ANSI code page, or whose ANSI form exceeds 40 bytes,
// and a buffer that would need more than 128 letters. Any thread.
std::string BuildSessionTokenBuffer(const CString& name, int userId, int sessionNumber, uint32_t address);

// The token of BuildSessionTokenBuffer's buffer; empty when that is empty or no session
// key is installed. Any thread.
CString MakeSessionToken(const CString& name, int userId, int sessionNumber, uint32_t address);

// Reads a token without consulting any account: at most 128 units; spaces around it are
// ignored; the rest a non-empty multiple of 16 letters 'a'..'p'; deciphered, the text
// from byte 4 (up to the first zero byte or the end) must read as "%d,%d,%d,%s", the
// name (which ends at the first white space) must have exactly the stated byte length
// and at most 40 bytes. True and *fields filled on success; false otherwise (*fields
// then unspecified). Never reads outside the token. Any thread.
bool ReadSessionToken(std::u16string_view token, SessionTokenFields* fields);

// True when name can be an account's log-in name: every token made for it reads back,
// whatever its session number and id (below 16777216). The name must be non-empty, hold
// no white space or control unit, survive the ANSI code page unchanged and take at most
// kMaxAccountNameBytes bytes in it. Any thread.
bool IsTokenAccountName(const CString& name);

// The account id a token names, with its session number in sessionNumber; status::kBadParameter when the
// token does not read (ReadSessionToken), when it carries the shared account name with
// an id below 16777216, or when no account of that name and id exists in rights.
// sessionNumber is set whenever the token reads.
int ParseSessionToken(CRightsDatabase& rights, const CString& token, int& sessionNumber)
    REQUIRES(CBookStore::GetLock());

// The session check of every request: the account id of a token whose account in rights exists
// and holds an open session of the token's number, sent from the address the token
// was made for and admitted by CRightsDatabase::CheckAccess. status::kBadParameter for a token that does
// not parse, a missing account or another address; status::kSessionTimedOut when the session has ended; the
// refusal of CheckAccess otherwise. sessionNumber as ParseSessionToken sets it.
int ValidateSession(CRightsDatabase& rights, const CString& token, uint32_t address, int& sessionNumber)
    REQUIRES(CBookStore::GetLock());
