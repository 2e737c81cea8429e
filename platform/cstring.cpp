/*
 * Implements a mutable UTF-16 string with int indexes, and the printf-like formatter behind it.
 * Positions and lengths count 16-bit units, not characters, and most editing members clamp or
 * ignore positions out of range instead of failing. Searches answer -1 when nothing is found.
 * FormatImpl parses each conversion into a Spec, takes the next argument, and sends text through
 * Pad and numbers through PrintNumber, which leaves the digits to the C library.
 */
#include "platform/cstring.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <ostream>

#include "platform/utf.h"

namespace {

// Only a to z change, by 32: 'a' (97) becomes 'A' (65). Accented letters stay as they are.
char16_t FoldUpper(char16_t u) { return (u >= u'a' && u <= u'z') ? static_cast<char16_t>(u - 32) : u; }

}  // namespace

CString::CString(const char16_t* text, int length) {
  // Null text, or a length of zero or less, gives an empty string; a negative length does not mean
  // "up to the zero".
  if (text && length > 0) m_text.assign(text, static_cast<size_t>(length));
}

CString::CString(char16_t unit, int repeat) {
  if (repeat > 0) m_text.assign(static_cast<size_t>(repeat), unit);
}

CString CString::FromUtf8(std::string_view text) { return CString(orvi::Utf8ToUtf16(text)); }

std::string CString::ToUtf8() const { return orvi::Utf16ToUtf8(m_text); }

char16_t CString::GetAt(int index) const {
  // The caller must keep index within 0..GetLength() - 1; the assert checks this only in builds
  // that keep asserts.
  assert(index >= 0 && index < GetLength());
  return m_text[static_cast<size_t>(index)];
}

void CString::SetAt(int index, char16_t unit) {
  assert(index >= 0 && index < GetLength());
  m_text[static_cast<size_t>(index)] = unit;
}

CString CString::Mid(int start) const { return Mid(start, GetLength()); }

CString CString::Mid(int start, int count) const {
  const int length = GetLength();
  // start is clamped first because the limit of count depends on it. With length 5, Mid(3, 9)
  // gives start 3 and count 2. A negative start becomes 0 without shortening count.
  start = std::clamp(start, 0, length);
  count = std::clamp(count, 0, length - start);
  return CString(m_text.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
  // Clamped before the subtraction, so that the start cannot be negative: Right(9) of 5 units is
  // the whole string.
  count = std::clamp(count, 0, GetLength());
  return Mid(GetLength() - count, count);
}

int CString::Find(char16_t unit, int start) const {
  if (start < 0 || start >= GetLength()) return -1;
  const size_t at = m_text.find(unit, static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(std::u16string_view text, int start) const {
  // Unlike the search for a unit, start may equal the length: an empty text is found there.
  if (start < 0 || start > GetLength()) return -1;
  const size_t at = m_text.find(text, static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char16_t unit) const {
  const size_t at = m_text.rfind(unit);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(std::u16string_view units) const {
  const size_t at = m_text.find_first_of(units);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::Replace(char16_t from, char16_t to) {
  int n = 0;
  for (char16_t& u : m_text) {
    if (u == from) u = to, ++n;
  }
  return n;
}

int CString::Replace(std::u16string_view from, std::u16string_view to) {
  // An empty pattern would match at every position without moving on, and the loop would not end.
  if (from.empty()) return 0;
  std::u16string out;
  int n = 0;
  size_t pos = 0;
  // The search goes on behind each match in the old text, so inserted text is not searched again.
  // Replacing "aa" by "a" in "aaa" finds one match and gives "aa".
  for (size_t at; (at = m_text.find(from, pos)) != std::u16string::npos; pos = at + from.size(), ++n) {
    out.append(m_text, pos, at - pos);
    out.append(to);
  }
  if (n == 0) return 0;
  out.append(m_text, pos, std::u16string::npos);
  // m_text stays unchanged until here, so from and to may be views into this very string.
  m_text = std::move(out);
  return n;
}

int CString::Remove(char16_t unit) {
  const auto end = std::remove(m_text.begin(), m_text.end(), unit);
  // Counted before the erase, which invalidates the iterator.
  const int n = static_cast<int>(m_text.end() - end);
  m_text.erase(end, m_text.end());
  return n;
}

int CString::Insert(int index, std::u16string_view text) {
  // A position out of range is moved to the nearer end, so a large index appends. Delete, in
  // contrast, ignores such an index.
  index = std::clamp(index, 0, GetLength());
  m_text.insert(static_cast<size_t>(index), text);
  return GetLength();
}

int CString::Delete(int index, int count) {
  if (index >= 0 && index < GetLength() && count > 0) {
    // erase cuts a count that reaches past the end down to what is left.
    m_text.erase(static_cast<size_t>(index), static_cast<size_t>(count));
  }
  return GetLength();
}

CString& CString::Trim(std::u16string_view units) { return TrimRight(units).TrimLeft(units); }

CString& CString::TrimLeft(std::u16string_view units) {
  const size_t at = m_text.find_first_not_of(units);
  // When every unit is to be trimmed, the whole string goes.
  m_text.erase(0, at == std::u16string::npos ? m_text.size() : at);
  return *this;
}

CString& CString::TrimRight(std::u16string_view units) {
  const size_t at = m_text.find_last_not_of(units);
  // The last unit kept is at, so the cut is one behind it; with none to keep it is at 0.
  m_text.erase(at == std::u16string::npos ? 0 : at + 1);
  return *this;
}

CString& CString::MakeUpper() {
  std::transform(m_text.begin(), m_text.end(), m_text.begin(), FoldUpper);
  return *this;
}

CString& CString::MakeLower() {
  std::transform(m_text.begin(), m_text.end(), m_text.begin(), FoldAsciiLower);
  return *this;
}

int CString::Compare(std::u16string_view other) const {
  const int c = view().compare(other);
  // Reduced to -1, 0 or 1, so callers may compare with exact values. The order is that of the
  // 16-bit units.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CString::CompareNoCase(std::u16string_view other) const {
  const size_t n = std::min(m_text.size(), other.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t a = FoldAsciiLower(m_text[i]);
    const char16_t b = FoldAsciiLower(other[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  // All shared units are equal here, so the shorter string comes first: "ab" against "ABC" gives
  // -1.
  if (m_text.size() == other.size()) return 0;
  return m_text.size() < other.size() ? -1 : 1;
}

std::ostream& operator<<(std::ostream& out, const CString& text) { return out << text.ToUtf8(); }

namespace orvi::detail {

namespace {

struct Spec {
  bool left = false;
  bool zero = false;
  bool plus = false;
  bool space = false;
  bool alt = false;
  // -1 stands for "not given", because 0 is a valid precision with its own meaning.
  int width = -1;
  int precision = -1;
  char16_t conversion = 0;
};

void Pad(std::u16string& out, std::u16string_view body, const Spec& spec) {
  // The width is a minimum: a longer body is not cut. Text is padded with blanks even when the
  // zero flag is set.
  const int padding = spec.width > static_cast<int>(body.size()) ? spec.width - static_cast<int>(body.size()) : 0;
  if (!spec.left) out.append(static_cast<size_t>(padding), u' ');
  out.append(body);
  if (spec.left) out.append(static_cast<size_t>(padding), u' ');
}

// Numbers are printed by the C library from a narrow copy of the conversion.
std::u16string PrintNumber(const Spec& spec, const FormatArg& arg) {
  std::string f = "%";
  if (spec.left) f += '-';
  if (spec.zero) f += '0';
  if (spec.plus) f += '+';
  if (spec.space) f += ' ';
  if (spec.alt) f += '#';
  if (spec.width >= 0) f += std::to_string(spec.width);
  if (spec.precision >= 0) f += "." + std::to_string(spec.precision);
  char buf[512];
  const char c = static_cast<char>(spec.conversion);
  int n;
  if (c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G') {
    double v = arg.kind == FormatArg::kDouble   ? arg.d
               : arg.kind == FormatArg::kSigned ? static_cast<double>(arg.i)
                                                : static_cast<double>(arg.u);
    f += c;
    n = std::snprintf(buf, sizeof buf, f.c_str(), v);
  } else {
    // Integers are all widened to 64 bits below, so the conversion must say so: "%5d" becomes
    // "%5lld".
    f += "ll";
    f += (c == 'i') ? 'd' : c;
    if (c == 'd' || c == 'i') {
      const long long v = arg.kind == FormatArg::kSigned     ? static_cast<long long>(arg.i)
                          : arg.kind == FormatArg::kUnsigned ? static_cast<long long>(arg.u)
                                                             : static_cast<long long>(arg.d);
      n = std::snprintf(buf, sizeof buf, f.c_str(), v);
    } else {
      // Unsigned conversions of a negative 32-bit value print its 32-bit form, as on Windows.
      unsigned long long v;
      if (arg.kind == FormatArg::kSigned) {
        // Thus %x of -1 prints ffffffff, not sixteen f's. Values below INT32_MIN keep all 64 bits.
        v = (arg.i >= INT32_MIN && arg.i < 0) ? static_cast<uint32_t>(arg.i) : static_cast<unsigned long long>(arg.i);
      } else if (arg.kind == FormatArg::kUnsigned) {
        v = arg.u;
      } else {
        v = static_cast<unsigned long long>(arg.d);
      }
      n = std::snprintf(buf, sizeof buf, f.c_str(), v);
    }
  }
  std::u16string out;
  // n is the length snprintf needed, which may exceed the buffer, so at most 511 characters are
  // copied. A negative n, an error, copies none.
  for (int k = 0; k < n && k < static_cast<int>(sizeof buf) - 1; ++k) out.push_back(static_cast<unsigned char>(buf[k]));
  return out;
}

}  // namespace

// Ordinary units are copied and each conversion uses up arguments in order. "%5.2f|%-4s" with
// 3.14159 and "ab" gives " 3.14|ab  ".
std::u16string FormatImpl(std::u16string_view format, const FormatArg* args, size_t count) {
  std::u16string out;
  out.reserve(format.size() + 16 * count);
  size_t next = 0;
  const size_t n = format.size();
  for (size_t i = 0; i < n; ++i) {
    if (format[i] != u'%') {
      out.push_back(format[i]);
      continue;
    }
    if (i + 1 < n && format[i + 1] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    Spec spec;
    size_t j = i + 1;
    for (; j < n; ++j) {
      const char16_t c = format[j];
      if (c == u'-') spec.left = true;
      else if (c == u'0') spec.zero = true;
      else if (c == u'+') spec.plus = true;
      else if (c == u' ') spec.space = true;
      else if (c == u'#') spec.alt = true;
      else break;
    }
    // Reads a width or precision at j, either digits or a '*' that takes the next argument.
    // Without either, target keeps its value.
    auto readNumber = [&](int& target) {
      if (j < n && format[j] == u'*') {
        // An argument that is missing or not signed counts as 0, but its place is used up all the
        // same.
        target = (next < count && args[next].kind == FormatArg::kSigned) ? static_cast<int>(args[next].i) : 0;
        ++next, ++j;
        return;
      }
      if (j < n && format[j] >= u'0' && format[j] <= u'9') {
        target = 0;
        while (j < n && format[j] >= u'0' && format[j] <= u'9') {
          // The cap keeps a long run of digits from overflowing the int.
          target = std::min(target * 10 + (format[j] - u'0'), 4096);
          ++j;
        }
      }
    };
    readNumber(spec.width);
    if (j < n && format[j] == u'.') {
      ++j;
      // A point without digits means 0, so "%.s" prints no text.
      spec.precision = 0;
      readNumber(spec.precision);
    }
    // Size prefixes are read and ignored.
    while (j < n) {
      if (format[j] == u'h' || format[j] == u'l' || format[j] == u'z' || format[j] == u'L') {
        ++j;
      } else if (format.substr(j, 3) == u"I64" || format.substr(j, 3) == u"I32") {
        // The prefix can be dropped because each argument carries its own kind.
        j += 3;
      } else {
        break;
      }
    }
    if (j >= n) break;  // a lone '%' at the end prints nothing
    spec.conversion = format[j];
    // The loop's own step then moves past the conversion unit.
    i = j;
    if (next >= count) {
      // The negated literal is always false, so the assert fires with this message. Without
      // asserts the conversion prints nothing and the rest of the format is still handled.
      assert(!"CString::Format: too few arguments");
      continue;
    }
    // Taken before the conversion is looked at, so even an unknown one uses up its argument and
    // later ones stay in step.
    const FormatArg& arg = args[next++];
    switch (spec.conversion) {
      case u's':
      case u'S': {
        // Declared outside the branch because text may be a view into it until Pad has run.
        std::u16string converted;
        std::u16string_view text;
        if (arg.kind == FormatArg::kText16) {
          text = arg.text16;
        } else if (arg.kind == FormatArg::kText8) {
          converted = Utf8ToUtf16(arg.text8);
          text = converted;
        } else {
          assert(!"CString::Format: %s given a number");
        }
        // The precision counts UTF-16 units after the conversion, not UTF-8 bytes: "%.2s" of
        // "abcd" prints "ab".
        if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < text.size()) {
          text = text.substr(0, static_cast<size_t>(spec.precision));
        }
        Pad(out, text, spec);
        break;
      }
      case u'c': {
        const char16_t unit =
            static_cast<char16_t>(arg.kind == FormatArg::kSigned ? arg.i : static_cast<int64_t>(arg.u));
        Pad(out, std::u16string_view(&unit, 1), spec);
        break;
      }
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o':
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
        assert(arg.kind != FormatArg::kText16 && arg.kind != FormatArg::kText8);
        out += PrintNumber(spec, arg);
        break;
      default: assert(!"CString::Format: unknown conversion"); break;
    }
  }
  return out;
}

}  // namespace orvi::detail
