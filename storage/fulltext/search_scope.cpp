/*
 * Decides whether a match may count by comparing its ends with the next start and end marks of
 * tags. MakeOptionScope builds a composite from a query's options; its Prepare fetches the cursors
 * and drops sub-scopes that restrict nothing, and its Test asks the rest in turn. The version rule
 * combines three tag ranges and also reads the end marks their tests leave behind.
 */
#include "storage/fulltext/search_scope.h"

#include <utility>

namespace {

constexpr char16_t kVersionsTag[] = u"orvi.versions";
constexpr char16_t kLemmaTag[] = u"version.lem";

// The cursor of a tag's marks: the source of minus the tag's string id, or null when the
// term source never saw the tag.
CPositionSource* MarkSource(CTermSource* termSource, const CString& tag) {
  const int32_t id = termSource->GetStringId(tag.view());
  if (id < 0) return nullptr;
  return termSource->GetTermNode(-id, true);
}

// A type-1 scope over the tag, prepared; null unless both its cursors exist.
std::unique_ptr<CTagRangeScope> MakeValidScope(CTermSource* termSource, const CString& tag) {
  auto scope = std::make_unique<CTagRangeScope>(tag, static_cast<int32_t>(TagMatchType::kInside));
  scope->Prepare(termSource);
  // An invalid scope would refuse every match, whereas a null one lets CVersionScope leave it out.
  if (!scope->IsValid()) return nullptr;
  return scope;
}

void AppendCodesOf(std::vector<int32_t>* codes, const std::unique_ptr<CTagRangeScope>& scope) {
  if (scope) AppendTagCodes(codes, scope->CollectTagCodes());
}

}  // namespace

CTagRangeScope::CTagRangeScope(CString tagName, int32_t matchType)
    : m_tagName(std::move(tagName)), m_matchType(matchType) {}

CTagRangeScope::~CTagRangeScope() {
  if (m_start.source) m_start.source->ReleaseUse();
  if (m_end.source) m_end.source->ReleaseUse();
}

bool CTagRangeScope::Prepare(CTermSource* termSource) {
  m_start.source = MarkSource(termSource, m_tagName);
  m_end.source = MarkSource(termSource, u"/" + m_tagName);
  m_limit = termSource->GetEndPosition();
  // Settled before the readers are reset: both get the same limit, so that starts and ends stay
  // comparable once marks run out.
  if (m_end.source) m_limit = m_end.source->EndMarker();
  m_start.reader.Reset(m_start.source, m_limit + 1);
  m_end.reader.Reset(m_end.source, m_limit + 1);
  return true;
}

std::vector<int32_t> CTagRangeScope::CollectTagCodes() const {
  std::vector<int32_t> codes;
  if (m_start.source) codes.push_back(m_start.source->TermId());
  if (m_end.source) codes.push_back(m_end.source->TermId());
  return codes;
}

int32_t CTagRangeScope::NextMark(CMarkCursor* cursor, int32_t x) {
  cursor->next = cursor->reader.NextAfter(x);
  return cursor->next;
}

bool CTagRangeScope::PassesTail(int32_t first, int32_t end) {
  const int32_t start = NextStart(first);
  // With one element at 10-14, a type-2 match [10, 16] finds no end after 16 and no start after
  // 10, and passes.
  return end < m_limit || start >= end;
}

bool CTagRangeScope::Test(int32_t first, int32_t last) {
  // Types 2 and 4 ask for starts after first - 1 and then after first, so a repeat would step
  // back.
  if (first != m_testedFirst || last != m_testedLast) {
    m_testedPassed = TestAfresh(first, last);
    m_testedFirst = first;
    m_testedLast = last;
  }
  return m_testedPassed;
}

bool CTagRangeScope::TestAfresh(int32_t first, int32_t last) {
  if (!IsValid()) return false;
  switch (static_cast<TagMatchType>(m_matchType)) {
    case TagMatchType::kInside: {
      // Marks are sought strictly after first, so an element starting there does not count against
      // the match: for 10-14, [10, 12] gets end 15 and no earlier start. Both cursors are read
      // before comparing, because CVersionScope uses LastEnd() even after a failed test.
      const int32_t start = NextStart(first);
      const int32_t end = NextEnd(last);
      // No element starts between the match's start and the next end mark.
      return end < m_limit && start >= end;
    }
    case TagMatchType::kAtStart: {
      if (NextStart(first - 1) != first) return false;
      const int32_t end = NextEnd(last);
      return PassesTail(first, end);
    }
    case TagMatchType::kAtEnd: {
      const int32_t end = NextEnd(last);
      if (end != last + 1) return false;
      return PassesTail(first, end);
    }
    case TagMatchType::kExactly: {
      if (NextStart(first - 1) != first) return false;
      const int32_t end = NextEnd(last);
      if (end != last + 1) return false;
      return PassesTail(first, end);
    }
  }
  return true;
}

CVersionScope::CVersionScope(CString versionName) : m_versionName(std::move(versionName)) {}

bool CVersionScope::Prepare(CTermSource* termSource) {
  m_versions = MakeValidScope(termSource, kVersionsTag);
  m_lemma = MakeValidScope(termSource, kLemmaTag);
  // Null for the base reading's own name and also for a version without marks; Test treats both
  // alike.
  if (m_versionName != CString(kLemmaTag)) m_chosen = MakeValidScope(termSource, m_versionName);
  return true;
}

bool CVersionScope::IsEmpty() const { return !(m_versions && (m_lemma || m_chosen)); }

std::vector<int32_t> CVersionScope::CollectTagCodes() const {
  std::vector<int32_t> codes;
  AppendCodesOf(&codes, m_versions);
  AppendCodesOf(&codes, m_lemma);
  AppendCodesOf(&codes, m_chosen);
  return codes;
}

// The three scopes are tested on the same match before their LastEnd() values are compared. Take a
// block at 2-3 with the base reading at 2 and the chosen one at 3: [2, 2] finds end 4 for both the
// chosen version and the block, and 4 > 4 fails, so the base reading is refused. Without a chosen
// reading there, its next end would lie past 4.
bool CVersionScope::Test(int32_t first, int32_t last) {
  if (!m_chosen) {
    if (m_versions && m_lemma && m_versions->Test(first, last)) return m_lemma->Test(first, last);
    return true;
  }
  if (m_chosen->Test(first, last)) return true;
  if (!m_versions || !m_lemma || !m_versions->Test(first, last)) return true;
  if (!m_lemma->Test(first, last)) return false;
  // In the base reading of a block: it stands for the chosen version when the block holds no
  // reading of that version after the match.
  return m_chosen->LastEnd() > m_versions->LastEnd() && m_lemma->LastEnd() < m_versions->LastEnd();
}

void CSearchScope::Add(std::unique_ptr<CScope> scope) { m_scopes.push_back(std::move(scope)); }

bool CSearchScope::Prepare(CTermSource* termSource) {
  for (auto& scope : m_scopes) scope->Prepare(termSource);
  // Must follow the loop: an unprepared version scope has null sub-scopes and would count as
  // empty.
  std::erase_if(m_scopes, [](const std::unique_ptr<CScope>& scope) { return scope->IsEmpty(); });
  return true;
}

bool CSearchScope::Test(int32_t first, int32_t last) {
  for (auto& scope : m_scopes) {
    if (!scope->Test(first, last)) return false;
  }
  return true;
}

std::vector<int32_t> CSearchScope::CollectTagCodes() const {
  std::vector<int32_t> codes;
  // Codes keep the sub-scopes' order, and duplicates stay.
  for (const auto& scope : m_scopes) AppendTagCodes(&codes, scope->CollectTagCodes());
  return codes;
}

void AppendTagCodes(std::vector<int32_t>* codes, const std::vector<int32_t>& more) {
  codes->insert(codes->end(), more.begin(), more.end());
}

std::unique_ptr<CSearchScope> MakeOptionScope(const std::vector<CQueryOption>& options) {
  const CQueryOption* field = nullptr;
  const CQueryOption* version = nullptr;
  for (const CQueryOption& option : options) {
    if (option.kind == QueryOptionKind::kField && !field) field = &option;
    if (option.kind == QueryOptionKind::kVersion && !version) version = &option;
  }
  if (!field && !version) return nullptr;
  auto scope = std::make_unique<CSearchScope>();
  // Added first, so a match the field refuses never reaches the version scope.
  if (field) scope->Add(std::make_unique<CTagRangeScope>(field->text, field->value));
  if (version) scope->Add(std::make_unique<CVersionScope>(version->text));
  return scope;
}
