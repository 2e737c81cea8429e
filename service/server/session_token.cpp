/*
 * Turns an account name, id, session number and client address into an enciphered token of
 * letters, and reads such a token back to check it against the rights database. Making goes from
 * the name check through the plain buffer to the cipher and the letter form; reading undoes these
 * steps in reverse and then parses the text. ParseSessionToken stops once the account is resolved,
 * while ValidateSession goes on to the address, the open session and the access rules, in that
 * order.
 */
#include "service/server/session_token.h"

#include <string>

#include "common/status_codes.h"
#include "common/text_scan.h"
#include "platform/code_page.h"
#include "service/server/rights_database.h"
#include "service/server/session_cipher.h"

namespace {

bool IsAnsiSpace(char c) { return orvi::IsScanSpace(static_cast<unsigned char>(c)); }

// The name's ANSI form when a token can carry it and read it back: non-empty, within
// the 40-byte room, without white space or zero bytes, and converting back to the same
// text. Empty otherwise.
std::string TokenNameBytes(const CString& name) {
  if (name.IsEmpty() || name.GetLength() > kMaxAccountNameCharacters) return {};
  const int codePage = orvi::GetAnsiCodePage();
  std::string ansi = orvi::Utf16ToCodePage(name.view(), codePage);
  if (ansi.empty() || ansi.size() > static_cast<size_t>(kAccountNameRoomBytes)) return {};
  for (char c : ansi) {
    if (c == '\0' || IsAnsiSpace(c)) return {};
  }
  // A character that the code page lacks would be altered by the conversion, and the token would
  // carry a different name; comparing the round trip catches that.
  if (orvi::CodePageToUtf16(ansi, codePage) != name.view()) return {};
  return ansi;
}

// Reads the token and resolves it against the accounts; the account id or status::kBadParameter.
int ResolveToken(const CString& token, SessionTokenFields* fields, int& sessionNumber) REQUIRES(CBookStore::GetLock()) {
  if (!ReadSessionToken(token.view(), fields)) return status::kBadParameter;
  sessionNumber = fields->sessionNumber;
  const CString name(orvi::CodePageToUtf16(fields->name, orvi::GetAnsiCodePage()));
  if (name == kSharedAccountName) {
    return fields->userId >= CRightsDatabase::kFirstIpClientId ? fields->userId : status::kBadParameter;
  }
  CRightsDatabase* database = CRightsDatabase::GetInstance();
  // Name and id must agree, so a token stops resolving once its account is renamed, even though
  // the id still exists.
  if (database->FindUserIdByName(name) != fields->userId) return status::kBadParameter;
  if (database->FindUserById(fields->userId) == nullptr) return status::kBadParameter;
  return fields->userId;
}

}  // namespace

std::string BuildSessionTokenBuffer(const CString& name, int userId, int sessionNumber, uint32_t address) {
  if (userId <= 0) return {};
  const std::string ansi = TokenNameBytes(name);
  if (ansi.empty()) return {};
  std::string buffer;
  for (int shift = 24; shift >= 0; shift -= 8) buffer += static_cast<char>((address >> shift) & 0xFF);
  buffer += std::to_string(sessionNumber) + ',' + std::to_string(ansi.size()) + ',' + std::to_string(userId) + ',';
  buffer += ansi;
  buffer += '\0';
  // Rounds up to whole 8-byte blocks once the zero byte is in place: Li with id 5 and session 12
  // takes 4 + 7 + 2 + 1 = 14 bytes and is padded to 16.
  buffer.resize((buffer.size() + 7) / 8 * 8, '\0');
  if (buffer.size() * 2 > static_cast<size_t>(kMaxSessionTokenLetters)) return {};
  return buffer;
}

CString MakeSessionToken(const CString& name, int userId, int sessionNumber, uint32_t address) {
  std::string buffer = BuildSessionTokenBuffer(name, userId, sessionNumber, address);
  if (buffer.empty() || !EncipherWithSessionKey(buffer)) return CString();
  return BytesToLetterForm(buffer);
}

bool ReadSessionToken(std::u16string_view token, SessionTokenFields* fields) {
  if (token.empty() || token.size() > static_cast<size_t>(kMaxSessionTokenLetters)) return false;
  const size_t first = token.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return false;
  const std::u16string_view letters = token.substr(first, token.find_last_not_of(u' ') + 1 - first);
  // Sixteen letters make one 8-byte block. At least one block remains here, so the four address
  // bytes and the search from byte 4 stay inside the buffer.
  if (letters.size() % 16 != 0) return false;
  std::string bytes;
  if (!LetterFormToBytes(letters, &bytes) || !DecipherWithSessionKey(bytes)) return false;

  fields->address = 0;
  for (int i = 0; i < 4; ++i) fields->address = (fields->address << 8) | static_cast<unsigned char>(bytes[i]);
  // The text from byte 4 up to its zero byte, or to the end of the buffer when it has none.
  const size_t end = bytes.find('\0', 4);
  const std::string_view text(bytes.data() + 4, (end == std::string::npos ? bytes.size() : end) - 4);
  // Holds one unit per byte, without decoding, so that the position ScanInts reports for it is
  // also valid in text.
  std::u16string wide;
  wide.reserve(text.size());
  for (char c : text) wide += static_cast<char16_t>(static_cast<unsigned char>(c));

  int32_t values[3] = {};
  size_t used = 0;
  if (orvi::ScanInts(wide, u"%d,%d,%d", values, 3, &used) != 3) return false;
  if (used >= text.size() || text[used] != ',') return false;
  size_t start = used + 1;
  while (start < text.size() && IsAnsiSpace(text[start])) ++start;
  size_t stop = start;
  while (stop < text.size() && !IsAnsiSpace(text[stop])) ++stop;
  if (stop == start) return false;

  fields->sessionNumber = values[0];
  fields->nameLength = values[1];
  fields->userId = values[2];
  fields->name.assign(text.substr(start, stop - start));
  // A name cut at white space fails here: "12,5,5,Li Wu" yields Li, 2 bytes against the stated 5.
  return fields->name.size() == static_cast<size_t>(fields->nameLength) &&
         fields->name.size() <= static_cast<size_t>(kAccountNameRoomBytes);
}

bool IsTokenAccountName(const CString& name) {
  for (char16_t u : name.view()) {
    if (u < 0x20 || u == 0x7F) return false;
  }
  const std::string ansi = TokenNameBytes(name);
  // Stricter than the 40-byte room: a 40-byte name fits beside small numbers, but with a 10-digit
  // session number and an 8-digit id it would need 68 bytes, padded to 72, which is 144 letters.
  return !ansi.empty() && ansi.size() <= static_cast<size_t>(kMaxAccountNameBytes);
}

int ParseSessionToken(const CString& token, int& sessionNumber) {
  SessionTokenFields fields;
  return ResolveToken(token, &fields, sessionNumber);
}

int ValidateSession(const CString& token, uint32_t address, int& sessionNumber) {
  SessionTokenFields fields;
  const int id = ResolveToken(token, &fields, sessionNumber);
  if (id < 0) return id;
  // A token works only from the address it was handed to.
  if (fields.address != address) return status::kBadParameter;
  CRightsDatabase* database = CRightsDatabase::GetInstance();
  CUserRecord* user = database->FindUserById(id);
  // The shared account name resolves without a record lookup, so an IP client id that has no
  // record is caught here.
  if (user == nullptr) return status::kBadParameter;
  if (user->FindSession(sessionNumber) == nullptr) return status::kSessionTimedOut;
  return database->CheckAccess(id, address);
}
