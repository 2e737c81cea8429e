/*
 * Finds where a query character, its variant forms or an arbitrary character stand in the indexed
 * text. Bind settles the variant mask and the alternatives, Prepare then fetches the position
 * sources and the position limit, and NextPos steps through the matches, giving the limit + 1 when
 * a source has no more. AnswerExactly uses the source and limit that Prepare stored, so it must
 * come after it. In the cached mode linked nodes of one character pass position and read state
 * forward, so a later node resumes where an earlier one stopped.
 */
#include "storage/fulltext/char_expr.h"

#include <algorithm>

#include "common/code_points.h"
#include "common/xml_escape.h"

int32_t VariantMaskOf(const std::vector<CQueryOption>& options) {
  for (const CQueryOption& option : options) {
    if (option.kind == QueryOptionKind::kVariant) return option.value != 0 ? option.value : kDefaultVariantMask;
  }
  return kDefaultVariantMask;
}

// The linear search drops repeats, including code itself: for code 5 and listed variants 5, 7, 7
// the result is 5, 7.
std::vector<int32_t> ListVariantCodes(CTermSource* termSource, int32_t code, int32_t mask) {
  std::vector<int32_t> codes{code};
  CCharVariantMap* map = termSource->GetVariantMap();
  if (!map) return codes;
  for (int variant : map->GetVariants(code, mask)) {
    if (std::find(codes.begin(), codes.end(), variant) == codes.end()) codes.push_back(variant);
  }
  return codes;
}

CCharExpr::CCharExpr(int32_t code, int32_t variantMask) : m_code(code), m_variantMask(variantMask) {}

CCharExpr::~CCharExpr() {
  if (m_cursor) m_cursor->ReleaseUse();
}

CString CCharExpr::ToXml() const { return EscapeXmlText(CodePointToText(m_code).view()); }

CString CCharExpr::PlainText() const { return CodePointToText(m_code); }

CString CCharExpr::DisplayText() const { return CodePointToText(m_code); }

CString CCharExpr::Describe() const { return CodePointToText(m_code); }

bool CCharExpr::Bind(CTermSource* /*termSource*/) {
  if (FindOption(QueryOptionKind::kVariant)) m_variantMask = FindOption(QueryOptionKind::kVariant)->value;
  return true;
}

bool CCharExpr::Prepare(CTermSource* termSource) {
  m_termSource = termSource;
  m_limit = termSource->GetEndPosition();
  // A repeated Prepare keeps the source it has, because the destructor gives back just one use.
  if (!m_cursor) m_cursor = termSource->GetTermNode(m_code, true);
  return m_cursor != nullptr;
}

int32_t CCharExpr::OccurrenceCount() const { return m_cursor ? m_cursor->OccurrenceCount() : 0; }

void CCharExpr::LinkSame(CCharExpr* node) {
  if (TakesPartInLinks() && node->TakesPartInLinks() && node->Code() == m_code) m_nextSame = node;
}

void CCharExpr::PassPosition() {
  for (CCharExpr* node = m_nextSame; node; node = node->m_nextSame) {
    node->m_position = m_position;
    node->m_state = m_state;
  }
}

void CCharExpr::AnswerExactly(bool exact) {
  m_exact = exact;
  // The outgoing link is dropped, and LinkSame makes no new one while the node answers exactly.
  m_nextSame = nullptr;
  m_reader.Reset(m_cursor, m_limit + 1);
}

int32_t CCharExpr::NextPos(int32_t p) {
  if (m_exact) return m_position = m_reader.NextAfter(p);
  // With 9 stored, NextPos(3) gives 9 even if the character also stands at 5, so callers in this
  // mode must ask with rising p. A fresh node holds 0, and the second test keeps a negative p from
  // taking that 0 as a match.
  if (m_position > p && m_position > 0) return m_position;
  m_position = m_cursor ? m_cursor->NextWithSkip(&m_state, p) : m_limit + 1;
  PassPosition();
  return m_position;
}

bool CCharExpr::CollectPositionArrays(std::vector<CPositionArray>* arrays) {
  // Without a source the node matches nowhere: no array is needed for that.
  if (!m_cursor) return true;
  const std::optional<std::span<const int32_t>> positions = m_cursor->PositionArray();
  if (!positions) return false;
  const CPositionDirectory directory = m_cursor->PositionDirectory();
  if (!positions->empty() && directory.Empty()) return false;
  arrays->push_back({*positions, directory});
  return true;
}

std::span<const uint64_t> CCharExpr::PositionBitmap() {
  return m_cursor ? m_cursor->PositionBitmap() : std::span<const uint64_t>();
}

CString CAnyExpr::ToXml() const { return CString(u"<AnyExpr />\r\n"); }

bool CAnyExpr::Prepare(CTermSource* termSource) {
  m_termSource = termSource;
  m_limit = termSource->GetEndPosition();
  return true;
}

CString CVariantExpr::Describe() const {
  CString out(u"[");
  for (size_t i = 0; i < m_alternatives.size(); ++i) {
    if (i > 0) out += u"|";
    out += m_alternatives[i]->Describe();
  }
  return out + u"]";
}

bool CVariantExpr::Bind(CTermSource* termSource) {
  if (FindOption(QueryOptionKind::kVariant)) m_variantMask = VariantMaskOf(m_options);
  m_alternatives.clear();
  for (int32_t code : ListVariantCodes(termSource, m_code, m_variantMask)) {
    auto alternative = std::make_unique<CCharExpr>(code, m_variantMask);
    for (const CQueryOption& option : m_options) alternative->ApplyOption(option);
    alternative->Bind(termSource);
    m_alternatives.push_back(std::move(alternative));
  }
  return true;
}

bool CVariantExpr::Prepare(CTermSource* termSource) {
  m_termSource = termSource;
  m_limit = termSource->GetEndPosition();
  bool any = false;
  // Prepare stands left of the || so that it runs for every alternative, even after one has found
  // its source.
  for (auto& alternative : m_alternatives) any = alternative->Prepare(termSource) || any;
  return any;
}

int32_t CVariantExpr::OccurrenceCount() const {
  int64_t sum = 0;
  // Negative counts add nothing, and the 64-bit sum is capped: two counts of 1500000000 give
  // 2147483647 instead of wrapping.
  for (const auto& alternative : m_alternatives) sum += std::max<int32_t>(alternative->OccurrenceCount(), 0);
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

void CVariantExpr::AnswerExactly(bool exact) {
  m_exact = exact;
  for (auto& alternative : m_alternatives) alternative->AnswerExactly(exact);
}

int32_t CVariantExpr::NextPos(int32_t p) {
  if (m_position > p && m_position > 0 && !m_exact) return m_position;
  int32_t best = m_limit + 1;
  // In the cached mode an alternative already past p repeats its stored position, so only the
  // others read on: with alternatives at 12 and 20, NextPos(12) advances the first, and the
  // smaller of the two positions wins.
  for (auto& alternative : m_alternatives) best = std::min(best, alternative->NextPos(p));
  m_position = best;
  return m_position;
}

bool CVariantExpr::CollectPositionArrays(std::vector<CPositionArray>* arrays) {
  for (auto& alternative : m_alternatives) {
    if (!alternative->CollectPositionArrays(arrays)) return false;
  }
  return true;
}
