/*
 * Appends parameters to one text and notes in m_refused if one was unfit. The flag is never reset,
 * so calls can be chained without checks and Text() reports the failure at the end. Raw("a",
 * "1").Number("b", 2) gives "a~1@b~2@".
 */
#include "ui/results/request_text.h"

#include "common/letter_hex.h"

namespace {

bool IsControl(char16_t unit) { return unit < 0x20 || unit == 0x7F; }

}  // namespace

bool IsSafeRequestValue(const CString& text) {
  for (const char16_t unit : text.view()) {
    if (unit == u'@' || unit == u'~' || IsControl(unit)) return false;
  }
  return true;
}

CRequestText& CRequestText::Raw(const CString& key, const CString& value) {
  if (!IsSafeRequestValue(key) || !IsSafeRequestValue(value)) m_refused = true;
  m_text += key;
  m_text += u'~';
  m_text += value;
  m_text += u'@';
  return *this;
}

CRequestText& CRequestText::Number(const CString& key, int value) {
  CString number;
  number.Format(u"%d", value);
  return Raw(key, number);
}

CRequestText& CRequestText::Hex(const CString& key, const CString& text) { return Raw(key, EncodeLetterHex(text)); }

CRequestText& CRequestText::Pairs(const CString& pairs) {
  // "@" and "~" pass here, as the pairs bring their own separators.
  for (const char16_t unit : pairs.view()) {
    if (IsControl(unit)) m_refused = true;
  }
  m_text += pairs;
  return *this;
}

std::optional<CString> CRequestText::Text() const {
  if (m_refused) return std::nullopt;
  return m_text;
}
