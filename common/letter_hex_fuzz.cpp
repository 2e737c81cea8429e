// Decoding arbitrary units, and the encode-decode round trip of arbitrary units.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/letter_hex.h"
#include "tests/support/fuzz_units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const orvi::test::FuzzUnits units(data, size);
  const std::u16string_view text = units.view();
  const size_t n = text.size();

  const CString decoded = DecodeLetterHex(text);
  // The shortest group spends two units on one decoded unit, so a longer result means that a group
  // was miscounted.
  if (static_cast<size_t>(decoded.GetLength()) > n / 2) std::abort();

  const CString coded = EncodeLetterHex(CString(text));
  // 'Q' arises only as the first letter for U+0100, where 0x100 >> 4 is 16; small letters stop at
  // 'p' for nibble 15.
  for (char16_t c : coded.view()) {
    if (!((c >= u'A' && c <= u'Q') || (c >= u'a' && c <= u'p'))) std::abort();
  }
  if (DecodeLetterHex(coded).view() != text) std::abort();
  return 0;
}
