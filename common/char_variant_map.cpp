#include "common/char_variant_map.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "common/file_util.h"
#include "platform/utf.h"

namespace {

std::mutex g_instanceMutex;
std::unique_ptr<CCharVariantMap> g_variantFile;
std::unique_ptr<CCharVariantMap> g_pairList;

constexpr size_t kHeaderSize = 4;
constexpr size_t kRecordSize = 12;

int32_t ReadInt32(const BYTE* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return static_cast<int32_t>(v);
}

void AppendInt32(std::vector<BYTE>* out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<BYTE>(v >> shift));
}

bool IsLineBlank(char16_t u) { return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n' || u == u'\u3000'; }

// The code points of a line; a high surrogate followed by a low one is one point, any
// other unit stands for itself.
std::vector<int> CodePoints(std::u16string_view line) {
  std::vector<int> points;
  for (size_t i = 0; i < line.size(); ++i) {
    const char16_t u = line[i];
    if (orvi::IsHighSurrogateUnit(u) && i + 1 < line.size() && orvi::IsLowSurrogateUnit(line[i + 1])) {
      points.push_back(0x10000 + ((u - 0xD800) << 10) + (line[i + 1] - 0xDC00));
      ++i;
    } else {
      points.push_back(u);
    }
  }
  return points;
}

}  // namespace

CCharVariantMap* CCharVariantMap::GetInstance(int kind) {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  std::unique_ptr<CCharVariantMap>& slot = kind == kVariantFile ? g_variantFile : g_pairList;
  if (!slot) {
    if (kind == kVariantFile) {
      slot = std::make_unique<CCharVariantFile>();
    } else {
      slot = std::make_unique<CCharPairList>();
    }
  }
  return slot.get();
}

bool CCharVariantMap::ReleaseInstance(int kind) {
  std::unique_ptr<CCharVariantMap> old;
  {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    old = std::move(kind == kVariantFile ? g_variantFile : g_pairList);
  }
  return true;
}

bool CCharVariantFile::LoadFile(const CString& path) {
  Clear();
  std::unique_ptr<CByteBlock> block = ReadFileBlock(path);
  if (!block) return false;
  LoadBytes(block->data.get(), static_cast<size_t>(block->length));
  m_path = path;
  return true;
}

bool CCharVariantFile::LoadText(const CString& path, const CString& /*text*/, int /*unused*/) {
  return LoadFile(path);
}

void CCharVariantFile::LoadBytes(const BYTE* data, size_t length) {
  Clear();
  m_loaded = true;
  if (!data || length < kHeaderSize) return;
  const int32_t count = ReadInt32(data);
  if (count <= 0) return;
  const size_t fit = (length - kHeaderSize) / kRecordSize;
  const size_t n = std::min(static_cast<size_t>(count), fit);
  m_records.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const BYTE* r = data + kHeaderSize + i * kRecordSize;
    m_records[i] = {ReadInt32(r), ReadInt32(r + 4), ReadInt32(r + 8)};
  }
  m_byCode = m_records;
  std::stable_sort(m_byCode.begin(), m_byCode.end(),
                   [](const CCharVariantRecord& a, const CCharVariantRecord& b) { return a.code < b.code; });
}

bool CCharVariantFile::Clear() {
  m_loaded = false;
  m_path.Empty();
  m_records.clear();
  m_records.shrink_to_fit();
  m_byCode.clear();
  m_byCode.shrink_to_fit();
  return true;
}

bool CCharVariantFile::Reset(const CString& /*text*/) { return Clear(); }

std::vector<int> CCharVariantFile::GetVariants(int code, int mask) const {
  std::vector<int> result{code};
  if (code < 0 || m_byCode.empty()) return result;
  auto it = std::lower_bound(m_byCode.begin(), m_byCode.end(), code,
                             [](const CCharVariantRecord& r, int c) { return r.code < c; });
  for (; it != m_byCode.end() && it->code == code; ++it) {
    if (it->mask & mask) result.push_back(it->variant);
  }
  return result;
}

std::vector<BYTE> EncodeCharVariantTable(const std::vector<CCharVariantRecord>& records) {
  std::vector<BYTE> out;
  out.reserve(kHeaderSize + kRecordSize * records.size());
  AppendInt32(&out, static_cast<int32_t>(records.size()));
  for (const CCharVariantRecord& r : records) {
    AppendInt32(&out, r.code);
    AppendInt32(&out, r.variant);
    AppendInt32(&out, r.mask);
  }
  return out;
}

bool CCharPairList::LoadFile(const CString& /*path*/) { return false; }

bool CCharPairList::LoadText(const CString& /*path*/, const CString& text, int /*unused*/) {
  AddText(text);
  return true;
}

bool CCharPairList::Clear() {
  m_pairs.clear();
  return true;
}

bool CCharPairList::Reset(const CString& text) {
  m_pairs.clear();
  AddText(text);
  return false;
}

std::vector<int> CCharPairList::GetVariants(int code, int /*mask*/) const { return {code}; }

void CCharPairList::AddText(const CString& text) {
  const std::u16string_view all = text.view();
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(u'\n', start);
    if (end == std::u16string_view::npos) end = all.size();
    std::u16string_view line = all.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && IsLineBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && IsLineBlank(line.back())) line.remove_suffix(1);
    const std::vector<int> points = CodePoints(line);
    for (size_t i = 0; i < points.size(); ++i) {
      for (size_t j = i + 1; j < points.size(); ++j) m_pairs.push_back({points[i], points[j]});
    }
  }
}
