// CString: the system's UTF-16 text, with the operations its code uses.
// Positions and lengths count UTF-16 units. Case operations fold ASCII A-Z only.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

class CString;

// One UTF-16 unit with ASCII A-Z folded to a-z: the fold of MakeLower and CompareNoCase. Any thread.
inline char16_t FoldAsciiLower(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit;
}

namespace orvi::detail {

// One argument of CString::Format, kept with its kind so that a mismatch is
// caught instead of read as the wrong type.
struct FormatArg {
  enum Kind { kSigned, kUnsigned, kDouble, kText16, kText8 } kind;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  std::u16string_view text16;
  std::string_view text8;

  template <typename T>
  requires std::is_integral_v<T> FormatArg(T v) {  // NOLINT(google-explicit-constructor)
    if constexpr (std::is_same_v<T, bool>) {
      kind = kSigned, i = v ? 1 : 0;
    } else if constexpr (std::is_signed_v<T>) {
      kind = kSigned, i = v;
    } else {
      kind = kUnsigned, u = v;
    }
  }
  template <typename T>
  requires std::is_enum_v<T> FormatArg(T v) : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}  // NOLINT
  FormatArg(double v) : kind(kDouble), d(v) {}                                                         // NOLINT
  FormatArg(const char16_t* s) : kind(kText16), text16(s ? s : u"") {}                                 // NOLINT
  FormatArg(std::u16string_view s) : kind(kText16), text16(s) {}                                       // NOLINT
  FormatArg(const std::u16string& s) : kind(kText16), text16(s) {}                                     // NOLINT
  FormatArg(const CString& s);                                                                         // NOLINT
  // Narrow text is taken as UTF-8.
  FormatArg(const char* s) : kind(kText8), text8(s ? s : "") {}  // NOLINT
  FormatArg(const std::string& s) : kind(kText8), text8(s) {}    // NOLINT
};

std::u16string FormatImpl(std::u16string_view format, const FormatArg* args, size_t count);

}  // namespace orvi::detail

class CString {
 public:
  // The units that Trim() removes by default: blank, TAB, CR, LF and the ideographic space.
  static constexpr std::u16string_view kWhiteSpace = u" \t\r\n\u3000";

  CString() = default;
  CString(const char16_t* text) : m_text(text ? text : u"") {}  // NOLINT(google-explicit-constructor)
  CString(const char16_t* text, int length);
  CString(std::u16string text) : m_text(std::move(text)) {}  // NOLINT(google-explicit-constructor)
  CString(std::u16string_view text) : m_text(text) {}        // NOLINT(google-explicit-constructor)
  explicit CString(char16_t unit, int repeat = 1);

  static CString FromUtf8(std::string_view text);
  std::string ToUtf8() const;

  int GetLength() const { return static_cast<int>(m_text.size()); }
  bool IsEmpty() const { return m_text.empty(); }
  void Empty() { m_text.clear(); }
  // Replaces the units in place: the buffer is kept when it is long enough.
  void Assign(std::u16string_view text) { m_text.assign(text); }
  // Exchanges the units with *units, buffers and all: no unit is copied.
  void Swap(std::u16string* units) { m_text.swap(*units); }
  // The unit at index; index must lie in 0 .. length - 1.
  char16_t GetAt(int index) const;
  char16_t operator[](int index) const { return GetAt(index); }
  void SetAt(int index, char16_t unit);

  // Zero-terminated units, valid until the string changes.
  const char16_t* GetString() const { return m_text.c_str(); }
  const std::u16string& str() const { return m_text; }
  std::u16string_view view() const { return m_text; }
  operator std::u16string_view() const { return m_text; }  // NOLINT(google-explicit-constructor)

  // Pieces; out-of-range starts and counts are clamped as MFC does.
  CString Mid(int start) const;
  CString Mid(int start, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;

  // Position of the first match at or after start, or -1.
  int Find(char16_t unit, int start = 0) const;
  int Find(std::u16string_view text, int start = 0) const;
  int ReverseFind(char16_t unit) const;
  int FindOneOf(std::u16string_view units) const;
  bool StartsWith(std::u16string_view prefix) const { return view().starts_with(prefix); }
  bool EndsWith(std::u16string_view suffix) const { return view().ends_with(suffix); }

  // Edits; each returns the number of replacements or removals where MFC does.
  int Replace(char16_t from, char16_t to);
  int Replace(std::u16string_view from, std::u16string_view to);
  int Remove(char16_t unit);
  int Insert(int index, std::u16string_view text);
  int Delete(int index, int count = 1);

  CString& Trim(std::u16string_view units = kWhiteSpace);
  CString& TrimLeft(std::u16string_view units = kWhiteSpace);
  CString& TrimRight(std::u16string_view units = kWhiteSpace);

  CString& MakeUpper();
  CString& MakeLower();
  int Compare(std::u16string_view other) const;
  int CompareNoCase(std::u16string_view other) const;

  // printf-style formatting of UTF-16 text: %d %i %u %x %X %o %c %s %S %f %e %g %%,
  // with flags, width, precision and the size prefixes h l ll I64 (read and ignored:
  // every argument carries its own type). %s and %S both take any text argument.
  template <typename... Args>
  void Format(std::u16string_view format, const Args&... args) {
    const orvi::detail::FormatArg list[] = {orvi::detail::FormatArg(args)..., orvi::detail::FormatArg(0)};
    m_text = orvi::detail::FormatImpl(format, list, sizeof...(Args));
  }
  template <typename... Args>
  void AppendFormat(std::u16string_view format, const Args&... args) {
    const orvi::detail::FormatArg list[] = {orvi::detail::FormatArg(args)..., orvi::detail::FormatArg(0)};
    m_text += orvi::detail::FormatImpl(format, list, sizeof...(Args));
  }

  CString& operator+=(const CString& other) {
    m_text += other.m_text;
    return *this;
  }
  CString& operator+=(std::u16string_view other) {
    m_text += other;
    return *this;
  }
  CString& operator+=(const char16_t* other) {
    m_text += (other ? other : u"");
    return *this;
  }
  CString& operator+=(char16_t unit) {
    m_text += unit;
    return *this;
  }

  // Each sum is made at its full length at once; a temporary on the left is appended to.
  friend CString operator+(const CString& a, const CString& b) { return Joined(a.m_text, b.m_text); }
  friend CString operator+(const CString& a, const char16_t* b) { return Joined(a.m_text, b ? b : u""); }
  friend CString operator+(const char16_t* a, const CString& b) { return Joined(a ? a : u"", b.m_text); }
  friend CString operator+(const CString& a, char16_t b) { return Joined(a.m_text, {&b, 1}); }
  friend CString operator+(char16_t a, const CString& b) { return Joined({&a, 1}, b.m_text); }
  friend CString operator+(CString&& a, const CString& b) { return std::move(a += b); }
  friend CString operator+(CString&& a, const char16_t* b) { return std::move(a += b); }
  friend CString operator+(CString&& a, char16_t b) { return std::move(a += b); }

  friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
  friend bool operator==(const CString& a, const char16_t* b) { return a.m_text == (b ? b : u""); }
  friend auto operator<=>(const CString& a, const CString& b) { return a.m_text <=> b.m_text; }

 private:
  static CString Joined(std::u16string_view a, std::u16string_view b) {
    std::u16string text;
    text.reserve(a.size() + b.size());
    return CString(std::move(text.append(a).append(b)));
  }

  std::u16string m_text;
};

// Formats a new text; the same rules as CString::Format.
template <typename... Args>
CString FormatText(std::u16string_view format, const Args&... args) {
  CString s;
  s.Format(format, args...);
  return s;
}

inline orvi::detail::FormatArg::FormatArg(const CString& s) : kind(kText16), text16(s.view()) {}

// Writes the text as UTF-8 (test output and diagnostics).
std::ostream& operator<<(std::ostream& out, const CString& text);

template <>
struct std::hash<CString> {
  size_t operator()(const CString& s) const noexcept { return std::hash<std::u16string>()(s.str()); }
};
