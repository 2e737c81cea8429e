/*
 * Runs a document through the reader and turns the resulting codes into UTF-16.
 */
#include "bench/fulltext/indexed_text.h"

#include "common/code_points.h"

std::u16string CIndexedText::Of(std::u16string_view document) {
  m_reader.Read(&m_text, document, PunctuationMode::kKeep, false);
  return CodePointsToText(m_text.codes).str();
}
