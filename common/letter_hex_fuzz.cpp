// Decoding arbitrary units, and the encode-decode round trip of arbitrary units.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/letter_hex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t n = size / 2;
  // An exact-size buffer without terminator, so that a read past the end is caught.
  auto units = std::make_unique<char16_t[]>(n);
  for (size_t i = 0; i < n; ++i) {
    uint16_t u;
    std::memcpy(&u, data + 2 * i, 2);
    units[i] = static_cast<char16_t>(u);
  }
  const std::u16string_view text(units.get(), n);

  const CString decoded = DecodeLetterHex(text);
  if (static_cast<size_t>(decoded.GetLength()) > n / 2) std::abort();

  const CString coded = EncodeLetterHex(CString(text));
  for (char16_t c : coded.view()) {
    if (!((c >= u'A' && c <= u'Q') || (c >= u'a' && c <= u'p'))) std::abort();
  }
  if (DecodeLetterHex(coded).view() != text) std::abort();
  return 0;
}
