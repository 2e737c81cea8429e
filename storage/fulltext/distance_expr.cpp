/*
 * Finds where one part follows another within a set distance inside one document. The search takes
 * a left part, then the nearest right part after its end, and either accepts the pair or moves x
 * forward and tries again. A left part that is itself a distance runs the same search within it.
 * Prepare must come before matching, which reads the position limit, document finder and longest
 * left length it sets.
 */
#include "storage/fulltext/distance_expr.h"

#include <algorithm>
#include <utility>

namespace {

int64_t MaxLengthOf(const CSegmentExpr& part) {
  if (const auto* distance = dynamic_cast<const CDistanceExpr*>(&part)) return distance->MaxLength();
  return static_cast<int64_t>(part.Nodes().size()) + part.FuzzyLimit();
}

}  // namespace

CDistanceExpr::CDistanceExpr(std::unique_ptr<CSegmentExpr> left, std::unique_ptr<CSegmentExpr> right, int32_t distance)
    : m_left(std::move(left)), m_right(std::move(right)), m_distance(distance) {}

int32_t CDistanceExpr::NextMatch(int32_t x) {
  // An x below the last match's start gets that match again without a search, so questions must
  // come in ascending order.
  if (x < m_current) return m_current;
  for (;;) {
    const int32_t start = m_left->NextMatch(x);
    if (start >= m_limit) return NoMatch();
    const int32_t leftEnd = m_left->CurrentEnd();
    const int32_t right = m_right->NextMatch(leftEnd);
    if (right >= m_limit) return NoMatch();
    const int32_t rightEnd = m_right->CurrentEnd();
    // With A%3B*2C over AxBxxxxAxxxBxC, counting from 0, the left part 0 to 2 meets C at 13: the
    // gap of 10 exceeds 2, so x becomes max(0, 13 - 2 - 5 - 1) = 5 and the left part at 7 comes
    // next. Never going below start keeps the loop advancing.
    if (static_cast<int64_t>(right) - leftEnd - 1 > m_distance) {
      // The nearest right part is too far: so it is for every left part ending before it less
      // the distance, and those start less than the longest left part before that.
      x = static_cast<int32_t>(std::max<int64_t>(start, int64_t{right} - m_distance - m_leftMaxLength - 1));
      continue;
    }
    const int document = m_documents.Find(leftEnd);
    if (m_documents.Find(rightEnd) == document) {
      m_current = start;
      m_end = rightEnd;
      m_count = rightEnd - start + 1;
      return start;
    }
    // The right part lies in a later document: the left part starts again there.
    x = m_termSource->GetDocumentStart(m_documents.Find(rightEnd));
  }
}

void CDistanceExpr::ApplyOption(const CQueryOption& option) {
  RecordOption(option);
  m_left->ApplyOption(option);
  m_right->ApplyOption(option);
}

CString CDistanceExpr::ToXml() const {
  return u"\r\n<DistanceExpr>\r\n" + RestrictionsXml() + u"\t<LeftChild>" + m_left->ToXml() + u"\t</LeftChild>" +
         u"\t<RightChild>" + m_right->ToXml() + u"\t</RightChild>" + u"\t</DistanceExpr>";
}

CString CDistanceExpr::PlainText() const { return m_left->PlainText() + m_right->PlainText(); }

CString CDistanceExpr::DisplayText() const {
  return FormatText(u"%s %%%d %s", m_left->DisplayText(), m_distance, m_right->DisplayText());
}

CString CDistanceExpr::Describe() const {
  return FormatText(u"dist(%s,%s,%d)", m_left->Describe(), m_right->Describe(), m_distance);
}

int CDistanceExpr::CharCount() const { return m_left->CharCount() + m_right->CharCount(); }

bool CDistanceExpr::Bind(CTermSource* termSource) {
  const bool left = m_left->Bind(termSource);
  // Runs even when the left part failed, so both parts are always bound.
  const bool right = m_right->Bind(termSource);
  return left && right;
}

void CDistanceExpr::SetParent(CQueryExpr* parent) {
  CQueryExpr::SetParent(parent);
  m_left->SetParent(this);
  m_right->SetParent(this);
}

bool CDistanceExpr::Prepare(CTermSource* termSource) {
  m_termSource = termSource;
  m_limit = termSource->GetEndPosition();
  m_documents.Reset(termSource);
  const bool left = m_left->Prepare(termSource);
  const bool right = m_right->Prepare(termSource);
  // Follows the parts' Prepare because a nested distance's MaxLength reads the value its own
  // Prepare sets.
  m_leftMaxLength = MaxLengthOf(*m_left);
  return left && right;
}

// For A%3B*2C: 5 + 2 + 1 = 8.
int64_t CDistanceExpr::MaxLength() const { return m_leftMaxLength + m_distance + MaxLengthOf(*m_right); }
