#include "platform/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/mutex.h"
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

// Open converters, shared by every thread: a descriptor carries state, so a thread takes
// one for the length of a conversion and gives it back. Descriptors are opened under the
// pool's lock and never closed: opening and closing load and unload glibc's conversion
// modules, which is best kept off concurrent paths. The pool lives for the whole process.
class ConverterPool {
 public:
  iconv_t Take(int codePage, bool toCodePage) {
    CMutexLock lock(m_mutex);
    for (size_t i = 0; i < m_idle.size(); ++i) {
      if (m_idle[i].codePage == codePage && m_idle[i].toCodePage == toCodePage) {
        const iconv_t cd = m_idle[i].cd;
        m_idle.erase(m_idle.begin() + static_cast<std::ptrdiff_t>(i));
        return cd;
      }
    }
    const char* name = IconvName(codePage);
    if (!name) return kNone;
    return toCodePage ? iconv_open(name, kUtf16Name) : iconv_open(kUtf16Name, name);
  }

  void Give(int codePage, bool toCodePage, iconv_t cd) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    CMutexLock lock(m_mutex);
    m_idle.push_back({codePage, toCodePage, cd});
  }

  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

 private:
  struct Idle {
    int codePage;
    bool toCodePage;
    iconv_t cd;
  };
  CMutex m_mutex;
  std::vector<Idle> m_idle GUARDED_BY(m_mutex);
};

ConverterPool& Pool() {
  static ConverterPool* pool = new ConverterPool;  // never destroyed: threads may outlive statics
  return *pool;
}

// A converter taken from the pool for one conversion.
class Lease {
 public:
  Lease(int codePage, bool toCodePage)
      : m_codePage(codePage), m_toCodePage(toCodePage), m_cd(Pool().Take(codePage, toCodePage)) {}
  ~Lease() {
    if (ok()) Pool().Give(m_codePage, m_toCodePage, m_cd);
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  bool ok() const { return m_cd != ConverterPool::kNone; }
  iconv_t get() const { return m_cd; }

 private:
  int m_codePage;
  bool m_toCodePage;
  iconv_t m_cd;
};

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
  Lease c(codePage, true);
  if (!c.ok()) return {};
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
  Convert(c.get(), reinterpret_cast<const char*>(text.data()), text.size() * 2, &out, "?", skip);
  return out;
}

std::u16string CodePageToUtf16(std::string_view bytes, int codePage) {
  if (codePage == kCodePageUtf8) return Utf8ToUtf16(bytes);
  Lease c(codePage, false);
  if (!c.ok()) return {};
  std::string raw;
  raw.reserve(bytes.size() * 2);
  const char16_t question = u'?';
  const std::string_view replacement(reinterpret_cast<const char*>(&question), 2);
  Convert(c.get(), bytes.data(), bytes.size(), &raw, replacement, [](const char*, size_t) -> size_t { return 1; });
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
