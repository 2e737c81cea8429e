#include "storage/fulltext/document_finder.h"

void CDocumentFinder::Reset(CTermSource* termSource) {
  m_termSource = termSource;
  m_hint = 0;
}

int CDocumentFinder::Find(int32_t position) {
  // The term source never looks back from its hint, so a position before the hint's document
  // starts the scan over.
  if (m_hint > 0 && m_termSource->GetDocumentStart(m_hint) > position) m_hint = 0;
  const int document = m_termSource->FindDocument(m_hint, position);
  if (document <= m_termSource->GetLastDocument()) m_hint = document;
  return document;
}

bool CDocumentFinder::HoldsSpan(int32_t first, int32_t last) {
  const int lastDocument = m_termSource->GetLastDocument();
  const int document = Find(first);
  if (document < 0 || document > lastDocument || Find(last) != document) return false;
  if (first <= m_termSource->GetDocumentStart(document)) return false;
  const int32_t next = document < lastDocument ? m_termSource->GetDocumentStart(document + 1)
                                                : m_termSource->GetEndPosition();
  return static_cast<int64_t>(last) <= static_cast<int64_t>(next) - 2;
}
