/*
 * Keeps two shared character tables, created on first request and handed out as raw pointers. The
 * file-backed one decodes a count and fixed-size records, holds them in file order and in a copy
 * sorted by code, and answers lookups by binary search in that copy. The text-backed one splits
 * text into lines and stores pairs of the code points in each. LoadFile on the first replaces its
 * contents, while LoadText on the second appends and Reset starts over.
 */
#include "common/char_variant_map.h"

#include <algorithm>
#include <cstring>

#include "common/code_points.h"
#include "common/file_util.h"
#include "common/text_split.h"
#include "platform/byte_order.h"
#include "platform/mutex.h"

namespace {

// Guards the two slots, not the contents of the tables they point to.
CMutex g_instanceMutex;
std::unique_ptr<CCharVariantMap> g_variantFile GUARDED_BY(g_instanceMutex);
std::unique_ptr<CCharVariantMap> g_pairList GUARDED_BY(g_instanceMutex);

constexpr size_t kHeaderSize = 4;
constexpr size_t kRecordSize = 12;

int32_t ReadInt32(const BYTE* p) { return static_cast<int32_t>(orvi::LoadLE32(p)); }

void AppendInt32(std::vector<BYTE>* out, int32_t value) { orvi::AppendLE32(out, static_cast<uint32_t>(value)); }

}  // namespace

CCharVariantMap* CCharVariantMap::GetInstance(int kind) {
  CMutexLock lock(g_instanceMutex);
  // Every kind other than kVariantFile shares the pair-list slot.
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
  // Declared outside the locked scope so that the table is destroyed after the mutex is released.
  // Pointers obtained earlier from GetInstance dangle from then on.
  std::unique_ptr<CCharVariantMap> old;
  {
    CMutexLock lock(g_instanceMutex);
    old = std::move(kind == kVariantFile ? g_variantFile : g_pairList);
  }
  return true;
}

bool CCharVariantFile::LoadFile(const CString& path) {
  Clear();
  std::unique_ptr<CByteBlock> block = ReadFileBlock(path);
  if (!block) return false;
  LoadBytes(block->data.get(), static_cast<size_t>(block->length));
  // Set last because LoadBytes calls Clear, which empties the path.
  m_path = path;
  return true;
}

bool CCharVariantFile::LoadText(const CString& path, const CString& /*text*/, int /*unused*/) { return LoadFile(path); }

void CCharVariantFile::LoadBytes(const BYTE* data, size_t length) {
  Clear();
  // Data too short for a header, or with a count of 0 or less, still counts as loaded, with no
  // records.
  m_loaded = true;
  if (!data || length < kHeaderSize) return;
  const int32_t count = ReadInt32(data);
  if (count <= 0) return;
  // The stored count is capped by the whole records present: 30 bytes hold (30 - 4) / 12 = 2, so a
  // count of 5 yields 2.
  const size_t fit = (length - kHeaderSize) / kRecordSize;
  const size_t n = std::min(static_cast<size_t>(count), fit);
  m_records.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const BYTE* r = data + kHeaderSize + i * kRecordSize;
    m_records[i] = {ReadInt32(r), ReadInt32(r + 4), ReadInt32(r + 8)};
  }
  m_byCode = m_records;
  // Stable sorting keeps records of equal code in file order, which GetVariants passes on.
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
  // The code itself comes first, even when no record matches.
  std::vector<int> result{code};
  if (code < 0 || m_byCode.empty()) return result;
  auto it = std::lower_bound(m_byCode.begin(), m_byCode.end(), code,
                             [](const CCharVariantRecord& r, int c) { return r.code < c; });
  for (; it != m_byCode.end() && it->code == code; ++it) {
    // One shared bit is enough: mask 3 accepts records with mask 1 or 2, while mask 0 accepts
    // none.
    if (it->mask & mask) result.push_back(it->variant);
  }
  return result;
}

// Writes the layout LoadBytes reads: the count, then code, variant and mask per record.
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
  if (text.IsEmpty()) return;
  CString lines = text;
  lines.Replace(u"\r\n", u"\n");
  for (const CString& line : SplitText(lines, u'\n')) {
    const std::vector<int32_t> points = TextToCodePoints(line);
    // Pairs each code point with every later one in its line: "abc" gives ab, ac and bc, and a
    // single character gives none.
    for (size_t i = 0; i < points.size(); ++i) {
      for (size_t j = i + 1; j < points.size(); ++j) m_pairs.push_back({points[i], points[j]});
    }
  }
}
