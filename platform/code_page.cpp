#include "platform/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/utf.h"

namespace orvi {

namespace {

std::atomic<int> g_ansiCodePage{kCodePageGbk};

const char* IconvName(int codePage) {
  switch (codePage) {
    case kCodePageGbk: return "CP936";
    case kCodePageBig5: return "CP950";
    case kCodePageShiftJis: return "CP932";
    default: return nullptr;
  }
}

constexpr const char* kUtf16Name = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "UTF-16LE" : "UTF-16BE";

// One open converter per thread, code page and direction: iconv descriptors carry state
// and may not be shared between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() {
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    return m_cd;
  }

 private:
  iconv_t m_cd;
};

Converter* GetConverter(int codePage, bool toCodePage) {
  struct Slot {
    int codePage;
    bool toCodePage;
    Converter converter;
  };
  thread_local std::vector<std::unique_ptr<Slot>> slots;
  for (auto& s : slots) {
    if (s->codePage == codePage && s->toCodePage == toCodePage) return s->converter.ok() ? &s->converter : nullptr;
  }
  const char* name = IconvName(codePage);
  if (!name) return nullptr;
  slots.push_back(std::unique_ptr<Slot>(
      new Slot{codePage, toCodePage, Converter(toCodePage ? name : kUtf16Name, toCodePage ? kUtf16Name : name)}));
  return slots.back()->converter.ok() ? &slots.back()->converter : nullptr;
}

// Runs cd over in, appending to out; each piece of input it cannot convert, of
// skip(at, left) bytes, is replaced by the replacement bytes.
template <typename SkipFn>
void Convert(iconv_t cd, const char* in, size_t inLeft, std::string* out, std::string_view replacement, SkipFn skip) {
  char buffer[4096];
  char* inPtr = const_cast<char*>(in);  // iconv does not write through it
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    const int err = r == static_cast<size_t>(-1) ? errno : 0;
    out->append(buffer, static_cast<size_t>(outPtr - buffer));
    if (err == EILSEQ || err == EINVAL) {  // unmappable, invalid, or cut off at the end
      const size_t n = std::min(inLeft, skip(inPtr, inLeft));
      out->append(replacement);
      inPtr += n;
      inLeft -= n;
    } else if (err != 0 && err != E2BIG) {
      break;
    }
  }
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);  // any final shift sequence
  out->append(buffer, static_cast<size_t>(outPtr - buffer));
}

}  // namespace

bool IsSupportedCodePage(int codePage) { return codePage == kCodePageUtf8 || IconvName(codePage) != nullptr; }

std::string Utf16ToCodePage(std::u16string_view text, int codePage) {
  if (codePage == kCodePageUtf8) return Utf16ToUtf8(text);
  Converter* c = GetConverter(codePage, true);
  if (!c) return {};
  std::string out;
  out.reserve(text.size() * 2);
  // The unit at the failure is skipped, together with its partner when it starts a pair.
  auto skip = [](const char* at, size_t left) -> size_t {
    if (left < 4) return 2;
    char16_t u, v;
    std::memcpy(&u, at, 2);
    std::memcpy(&v, at + 2, 2);
    return IsHighSurrogateUnit(u) && IsLowSurrogateUnit(v) ? 4 : 2;
  };
  Convert(c->get(), reinterpret_cast<const char*>(text.data()), text.size() * 2, &out, "?", skip);
  return out;
}

std::u16string CodePageToUtf16(std::string_view bytes, int codePage) {
  if (codePage == kCodePageUtf8) return Utf8ToUtf16(bytes);
  Converter* c = GetConverter(codePage, false);
  if (!c) return {};
  std::string raw;
  raw.reserve(bytes.size() * 2);
  const char16_t question = u'?';
  const std::string_view replacement(reinterpret_cast<const char*>(&question), 2);
  Convert(c->get(), bytes.data(), bytes.size(), &raw, replacement, [](const char*, size_t) -> size_t { return 1; });
  std::u16string out(raw.size() / 2, u'\0');
  std::memcpy(out.data(), raw.data(), out.size() * 2);
  return out;
}

int GetAnsiCodePage() { return g_ansiCodePage.load(std::memory_order_relaxed); }

bool SetAnsiCodePage(int codePage) {
  if (!IsSupportedCodePage(codePage)) return false;
  g_ansiCodePage.store(codePage, std::memory_order_relaxed);
  return true;
}

}  // namespace orvi
