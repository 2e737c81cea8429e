// The characters the full-text index indexes of a document, for the anchors that index the same:
// its text as the tagged text reader reads it, the markup between "<" and ">" left out and
// punctuation kept. One object per thread.
#pragma once

#include <string>
#include <string_view>

#include "storage/fulltext/tagged_text_reader.h"

class CIndexedText {
 public:
  std::u16string Of(std::u16string_view document);

 private:
  CStringTable m_tags;
  CTaggedTextReader m_reader{&m_tags, false};
  CIndexableText m_text;
};
