#include "storage/tables/ordered_rows.h"

#include <algorithm>
#include <utility>

#include "common/unit_search.h"
#include "platform/cstring.h"
#include "storage/tables/key_compare.h"

namespace {

// The number of leading units, at most limit, that a and b share once folded.
size_t FoldedSharedLength(std::u16string_view a, std::u16string_view b, size_t limit) {
  const size_t n = std::min({a.size(), b.size(), limit});
  size_t i = 0;
  while (i < n && FoldAsciiLower(a[i]) == FoldAsciiLower(b[i])) ++i;
  return i;
}

std::u16string FoldedPrefix(std::u16string_view text, size_t count) {
  std::u16string folded(text.substr(0, count));
  for (char16_t& unit : folded) unit = FoldAsciiLower(unit);
  return folded;
}

}  // namespace

std::vector<int32_t> SortRowsByValue(const RowValueReader& read, const std::vector<int32_t>& rows) {
  std::vector<std::pair<CVariant, int32_t>> values;
  values.reserve(rows.size());
  for (const int32_t row : rows) values.emplace_back(read(row), row);
  std::sort(values.begin(), values.end(), [](const auto& left, const auto& right) {
    const int order = CompareKeys(left.first, right.first);
    return order != 0 ? order < 0 : left.second < right.second;
  });
  std::vector<int32_t> sorted;
  sorted.reserve(values.size());
  for (const auto& value : values) sorted.push_back(value.second);
  return sorted;
}

void COrderedRows::Assign(std::vector<int32_t> rows) {
  m_rows.Clear();
  m_missAt = -1;
  m_assigned = std::move(rows);
  m_pending = true;
  m_firstChange = 0;
  m_prefixLength = -1;
  m_prefix.clear();
}

CBlockList<COrderedRows::Entry>& COrderedRows::Rows() const {
  if (m_pending) {
    m_rows.AssignMade(m_assigned, [](int32_t row) { return Entry{row, kNoDigest}; });
    m_assigned = std::vector<int32_t>();
    m_pending = false;
  }
  return m_rows;
}

int32_t COrderedRows::GetCount() const {
  return m_pending ? static_cast<int32_t>(m_assigned.size()) : m_rows.GetCount();
}

std::vector<int32_t> COrderedRows::ToVector() const {
  if (m_pending) return m_assigned;
  std::vector<int32_t> rows;
  rows.reserve(static_cast<size_t>(m_rows.GetCount()));
  ForEachRowFrom(0, [&rows](int32_t row) { rows.push_back(row); });
  return rows;
}

void COrderedRows::AppendTo(CIntArray* out) const {
  out->Reserve(out->GetCount() + GetCount());
  ForEachRowFrom(0, [out](int32_t row) { out->Add(row); });
}

void COrderedRows::LearnPrefix() const {
  if (m_prefixLength >= 0 || !m_text || Rows().IsEmpty()) return;
  std::u16string first;
  std::u16string last;
  m_prefixLength = 0;
  m_prefix.clear();
  if (!m_text(Rows().At(0).row, &first) || !m_text(Rows().At(Rows().GetCount() - 1).row, &last)) return;
  // In a sorted list every text between the first and the last shares their prefix; a row
  // that does not (a list out of order) only never gets a digest.
  const size_t shared = FoldedSharedLength(first, last, MAX_SHARED_PREFIX_UNITS);
  m_prefixLength = static_cast<int32_t>(shared);
  m_prefix = FoldedPrefix(first, shared);
}

void COrderedRows::NarrowPrefix(const std::u16string& text) {
  const size_t shared = FoldedSharedLength(m_prefix, text, static_cast<size_t>(m_prefixLength));
  if (shared == static_cast<size_t>(m_prefixLength)) return;
  m_prefixLength = static_cast<int32_t>(shared);
  m_prefix.resize(shared);
  Rows().ForEach([](const Entry& entry) { entry.digest = kNoDigest; });
}

COrderedRows::Digest COrderedRows::DigestOf(std::u16string_view text) const {
  const size_t length = static_cast<size_t>(m_prefixLength);
  if (m_prefixLength < 0 || text.size() < length || FindUnit(text, u'\0') != std::u16string_view::npos ||
      FoldedSharedLength(m_prefix, text, length) != length) {
    return kNoDigest;
  }
  return DigestPastPrefix(text);
}

COrderedRows::Digest COrderedRows::DigestPastPrefix(std::u16string_view text) const {
  const std::u16string_view rest = text.substr(static_cast<size_t>(m_prefixLength));
  const size_t n = std::min(kDigestUnits, rest.size());
  const auto unit = [&rest, n](size_t i) -> uint32_t { return i < n ? FoldAsciiLower(rest[i]) : 0; };
  Digest digest;
  for (size_t word = 0; word < digest.size(); ++word) digest[word] = unit(2 * word) << 16 | unit(2 * word + 1);
  return digest;
}

COrderedRows::Digest COrderedRows::DigestOfInteger(int32_t value) {
  Digest digest{};
  digest[0] = static_cast<uint32_t>(value) ^ 0x80000000u;
  digest[1] = kKnownInteger;
  return digest;
}

COrderedRows::Probe COrderedRows::MakeProbe(const CVariant& key) const {
  Probe probe;
  probe.key = &key;
  if (m_integer && (key.GetType() == VT_I4 || key.GetType() == VT_UI4)) {
    probe.integer = true;
    probe.digest = DigestOfInteger(key.GetType() == VT_I4 ? key.GetI4() : static_cast<int32_t>(key.GetUI4()));
    return probe;
  }
  if (!m_text || key.GetType() != VT_BSTR) return probe;
  LearnPrefix();
  probe.text = &key.GetBstr();
  const std::u16string_view text = probe.text->view();
  if (m_prefixLength < 0 || FindUnit(text, u'\0') != std::u16string_view::npos) return probe;
  probe.digested = true;
  const size_t length = static_cast<size_t>(m_prefixLength);
  const size_t shared = FoldedSharedLength(m_prefix, text, length);
  if (shared < length) {
    // Every digested row starts with the prefix: the first unit told apart orders them all.
    probe.prefixOrder = shared == text.size() || FoldAsciiLower(text[shared]) < m_prefix[shared] ? 1 : -1;
    return probe;
  }
  return CoveredProbe(key);
}

COrderedRows::Probe COrderedRows::CoveredProbe(const CVariant& key) const {
  Probe probe;
  probe.key = &key;
  probe.text = &key.GetBstr();
  probe.digested = true;
  probe.digest = DigestPastPrefix(probe.text->view());
  return probe;
}

int COrderedRows::Order(const Entry& entry, const Probe& probe, bool* missing) const {
  if (probe.integer && entry.digest[1] == kKnownInteger) {
    return entry.digest[0] < probe.digest[0] ? -1 : entry.digest[0] > probe.digest[0] ? 1 : 0;
  }
  if (probe.digested && entry.digest[0] != kNoDigestWord) {
    if (probe.prefixOrder != 0) return probe.prefixOrder;
    for (size_t i = 0; i < entry.digest.size(); ++i) {
      if (entry.digest[i] != probe.digest[i]) return entry.digest[i] < probe.digest[i] ? -1 : 1;
    }
    // Both texts end inside the digest, with the same units.
    if ((entry.digest.back() & 0xFFFF) == 0) return 0;
  }
  return OrderByValue(entry, probe, missing);
}

int COrderedRows::OrderByValue(const Entry& entry, const Probe& probe, bool* missing) const {
  if (m_integer) {
    int32_t value = 0;
    if (!probe.integer || !m_integer(entry.row, &value)) return m_order(entry.row, *probe.key, missing);
    entry.digest = DigestOfInteger(value);
    return Order(entry, probe, missing);
  }
  if (!probe.text || !m_text(entry.row, &m_scratch)) return m_order(entry.row, *probe.key, missing);
  entry.digest = DigestOf(m_scratch);
  return -probe.text->CompareNoCase(m_scratch);
}

int32_t COrderedRows::FirstNotBelow(const Probe& probe, bool orEqual, bool* damaged) const {
  return Rows().PartitionPoint([&](const Entry& entry) {
    const int order = Order(entry, probe, damaged);
    return order < 0 || (orEqual && order == 0);
  });
}

void COrderedRows::Add(int32_t row, const CVariant& value) {
  bool covered = false;
  if (m_text && value.GetType() == VT_BSTR) {
    LearnPrefix();
    const std::u16string& text = value.GetBstr().str();
    covered = m_prefixLength >= 0 && FindUnit(text, u'\0') == std::u16string::npos;
    if (covered) NarrowPrefix(text);
  }
  // A value the prefix was just narrowed to cover needs none of MakeProbe's checks.
  const Probe probe = covered ? CoveredProbe(value) : MakeProbe(value);
  // The prefix now covers the value whenever it can: the key's digest is the row's, as is an
  // integer key's.
  const Digest digest = probe.integer || (probe.digested && probe.prefixOrder == 0) ? probe.digest : kNoDigest;
  bool missing = false;
  const auto below = [&](const Entry& other) {
    const int order = Order(other, probe, &missing);
    return order < 0 || (order == 0 && other.row < row);
  };
  // Rows mostly come in ascending order of their values: then the last one answers alone. A
  // value just searched for and not found (a DOI checked before its row is added) goes where
  // that search ended: no value there equals it, so none files before the row by its number.
  // Else rows of one range often come one after another in order (the chapters of a book): the
  // place after the row added last is tried before a search.
  CBlockList<Entry>& rows = Rows();
  const int32_t count = rows.GetCount();
  const int32_t last = m_lastAddAt;
  int32_t at = count;
  if (m_missAt >= 0 && value.GetType() == VT_BSTR && SameUnits(value.GetBstr().view(), m_missText)) {
    at = m_missAt;
  } else if (count > 0 && !below(rows.At(count - 1))) {
    const bool followsLast = last >= 0 && last + 1 < count && below(rows.At(last)) && !below(rows.At(last + 1));
    at = followsLast ? last + 1 : rows.PartitionPoint(below);
  }
  rows.Insert(at, {row, digest});
  m_firstChange = std::min(m_firstChange, at);
  m_missAt = -1;
  m_lastAddAt = at;
}

bool COrderedRows::Remove(int32_t row, const CVariant& value) {
  bool damaged = false;
  const Probe probe = MakeProbe(value);
  const int32_t end = FirstNotBelow(probe, true, &damaged);
  for (int32_t at = FirstNotBelow(probe, false, &damaged); at < end; ++at) {
    if (Rows().At(at).row == row) {
      Rows().Erase(at);
      m_firstChange = std::min(m_firstChange, at);
      m_missAt = -1;
      return true;
    }
  }
  const int32_t found = Rows().FindIf([row](const Entry& other) { return other.row == row; });
  if (found < 0) return false;
  Rows().Erase(found);
  m_firstChange = std::min(m_firstChange, found);
  m_missAt = -1;
  return true;
}

bool COrderedRows::MayHoldValueIn(const CVariant& lower, const CVariant& upper) const {
  bool damaged = false;
  const int32_t first = FirstNotBelow(MakeProbe(lower), false, &damaged);
  if (damaged) return true;
  if (first == Rows().GetCount()) return false;
  return Order(Rows().At(first), MakeProbe(upper), &damaged) < 0 || damaged;
}

CIntArray COrderedRows::Search(const CVariant& key) const {
  CIntArray rows;
  bool damaged = false;
  const Probe probe = MakeProbe(key);
  // Equal values follow one another: one search finds the first, a walk the rest.
  const int32_t first = FirstNotBelow(probe, false, &damaged);
  for (int32_t at = first; at < Rows().GetCount(); ++at) {
    const Entry& entry = Rows().At(at);
    if (Order(entry, probe, &damaged) != 0) break;
    rows.Add(entry.row);
  }
  if (damaged) rows.RemoveAll();
  if (rows.IsEmpty() && !damaged && probe.text) {
    m_missText.assign(probe.text->view());
    m_missAt = first;
  }
  return rows;
}
