// Reading arbitrary tokens, and the make-read round trip of arbitrary names and numbers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "service/server/session_cipher.h"
#include "service/server/session_token.h"
#include "tests/support/fuzz_units.h"

namespace {

void InstallMadeUpKey() {
  static const bool installed = [] {
    CCipherSettings settings;
    for (int i = 0; i < CCipherSettings::kKeySize; ++i) settings.sessionKey[i] = static_cast<BYTE>(0x5A ^ (i * 37));
    settings.padText = u"fuzzpad!";
    SetSessionCipherSettings(settings);
    return true;
  }();
  (void)installed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InstallMadeUpKey();
  const orvi::test::FuzzUnits units(data, size);
  const std::u16string_view text = units.view();
  SessionTokenFields fields;
  if (ReadSessionToken(text, &fields) && fields.name.size() != static_cast<size_t>(fields.nameLength)) std::abort();

  // The same units as a name: whatever token is made must read back to what went in.
  if (text.size() < 8) return 0;
  int32_t id;
  int32_t session;
  std::memcpy(&id, data, 4);
  std::memcpy(&session, data + 4, 4);
  const CString name(text.substr(4));
  const CString token = MakeSessionToken(name, id, session, 0x7F000001);
  if (token.IsEmpty()) return 0;
  if (token.GetLength() > kMaxSessionTokenLetters || !ReadSessionToken(token.view(), &fields)) std::abort();
  if (fields.userId != id || fields.sessionNumber != session || fields.address != 0x7F000001) std::abort();
  return 0;
}
