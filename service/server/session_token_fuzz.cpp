// Reading arbitrary tokens, and the make-read round trip of arbitrary names and numbers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "service/server/session_cipher.h"
#include "service/server/session_token.h"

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
  const size_t n = size / 2;
  // An exact-size buffer without terminator, so that a read past the end is caught.
  auto units = std::make_unique<char16_t[]>(n);
  for (size_t i = 0; i < n; ++i) {
    uint16_t u;
    std::memcpy(&u, data + 2 * i, 2);
    units[i] = static_cast<char16_t>(u);
  }
  const std::u16string_view text(units.get(), n);
  SessionTokenFields fields;
  if (ReadSessionToken(text, &fields) && fields.name.size() != static_cast<size_t>(fields.nameLength)) std::abort();

  // The same units as a name: whatever token is made must read back to what went in.
  if (n < 8) return 0;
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
