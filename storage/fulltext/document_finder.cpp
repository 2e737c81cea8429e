#include "storage/fulltext/document_finder.h"

void CDocumentFinder::Reset(CTermSource* termSource) {
  m_termSource = termSource;
  m_lastDocument = termSource->GetLastDocument();
  m_hint = 0;
  m_hintStart = termSource->GetDocumentStart(0);
  m_nextStart = m_hintStart;
  if (m_lastDocument >= 0) Adopt(0);
}

int CDocumentFinder::Find(int32_t position) {
  if (position >= m_hintStart && position < m_nextStart) return m_hint;
  // The term source never looks back from its hint, so a position before the hint's document
  // starts the scan over.
  if (m_hint > 0 && m_hintStart > position) m_hint = 0;
  const int document = m_termSource->FindDocument(m_hint, position);
  if (document >= 0 && document <= m_lastDocument) Adopt(document);
  return document;
}

void CDocumentFinder::Adopt(int document) {
  m_hint = document;
  m_hintStart = m_termSource->GetDocumentStart(document);
  m_nextStart = document < m_lastDocument ? m_termSource->GetDocumentStart(document + 1) : m_hintStart;
}

bool CDocumentFinder::HoldsSpan(int32_t first, int32_t last) {
  const int document = Find(first);
  // Find made the document the hint, where it is one of the source's.
  if (document < 0 || document > m_lastDocument) return false;
  if (first <= m_hintStart) return false;
  // The next start lies beyond every position of the document, so last ≤ next - 2 also puts
  // last in it.
  const int32_t next = document < m_lastDocument ? m_nextStart : m_termSource->GetEndPosition();
  return static_cast<int64_t>(last) <= static_cast<int64_t>(next) - 2;
}

int32_t CDocumentFinder::StartOf(int document) {
  if (document == m_hint) return m_hintStart;
  if (document == m_hint + 1 && m_nextStart > m_hintStart) return m_nextStart;
  return m_termSource->GetDocumentStart(document);
}
