#include "storage/fulltext/document_finder.h"

void CDocumentFinder::Reset(CTermSource* termSource) {
  m_termSource = termSource;
  m_lastDocument = termSource->GetLastDocument();
  m_hint = 0;
  m_hintStart = termSource->GetDocumentStart(0);
  m_hintLast = m_hintStart - 1;
  m_nextStart = m_hintStart;
  if (m_lastDocument >= 0) Adopt(termSource->SpanOf(0));
}

int CDocumentFinder::Find(int32_t position) {
  if (position >= m_hintStart && position < m_nextStart) return m_hint;
  // The term source never looks back from its hint, so a position before the hint's document
  // starts the scan over.
  if (m_hint > 0 && m_hintStart > position) m_hint = 0;
  const CDocumentSpan span = m_termSource->FindDocumentSpan(m_hint, position);
  if (span.document >= 0 && span.document <= m_lastDocument) Adopt(span);
  return span.document;
}

void CDocumentFinder::Adopt(const CDocumentSpan& span) {
  m_hint = span.document;
  m_hintStart = span.start;
  m_hintLast = span.last;
  m_nextStart = span.document < m_lastDocument ? span.last + 2 : span.start;
}

bool CDocumentFinder::HoldsSpan(int32_t first, int32_t last) {
  const int document = Find(first);
  // Find made the document the hint, where it is one of the source's.
  if (document < 0 || document > m_lastDocument) return false;
  return first > m_hintStart && last <= m_hintLast;
}

int32_t CDocumentFinder::StartOf(int document) {
  if (document == m_hint) return m_hintStart;
  if (document == m_hint + 1 && m_nextStart > m_hintStart) return m_nextStart;
  return m_termSource->GetDocumentStart(document);
}
