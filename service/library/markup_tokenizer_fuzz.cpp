// Bytes as UTF-16LE chapter markup -> TokenizeMarkup with a handler that checks every piece
// against the text, GetAttributeValue over every attribute text, and both index-text converters
// in both punctuation modes.
#include <cstdint>
#include <cstdlib>

#include "service/library/attribute_value.h"
#include "service/library/index_text_converter.h"
#include "service/library/markup_tokenizer.h"
#include "tests/support/fuzz_units.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

// Pieces lie inside the text at their position; text runs hold no "<" and follow each other.
class CCheckingHandler : public CMarkupHandler {
 public:
  explicit CCheckingHandler(std::u16string_view text) : m_text(text) {}

  void OnBegin() override { Check(++m_begins == 1 && m_ends == 0); }
  void OnEnd() override { Check(m_begins == 1 && ++m_ends == 1); }
  void OnStartElement(const CTextPiece& name, const CTextPiece& attributes) override {
    CheckPiece(name);
    CheckPiece(attributes);
    for (std::u16string_view attribute : {u"type", u"direction", u"id"}) {
      const CString value = GetAttributeValue(attributes.view(), attribute);
      Check(value.GetLength() <= attributes.length);
    }
  }
  void OnEndElement(const CTextPiece& name) override { CheckPiece(name); }
  void OnText(const CTextPiece& text) override {
    CheckPiece(text);
    Check(text.length > 0 && text.view().find(u'<') == std::u16string_view::npos);
    Check(text.position >= m_textEnd);
    m_textEnd = text.position + text.length;
  }

 private:
  void CheckPiece(const CTextPiece& piece) const {
    Check(m_begins == 1 && m_ends == 0);
    Check(piece.length >= 0 && piece.position >= 0);
    Check(static_cast<size_t>(piece.position) + static_cast<size_t>(piece.length) <= m_text.size());
    Check(piece.text == m_text.data() + piece.position);
  }

  std::u16string_view m_text;
  int m_begins = 0;
  int m_ends = 0;
  int32_t m_textEnd = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const orvi::test::FuzzUnits units(data, size);
  const std::u16string_view text = units.view();
  CCheckingHandler handler(text);
  Check(TokenizeMarkup(text, &handler) == 1);
  for (IndexPunctuation punctuation : {IndexPunctuation::kKeep, IndexPunctuation::kDrop}) {
    ConvertToIndexTextA(text, punctuation);
    ConvertToIndexTextB(text, punctuation);
  }
  return 0;
}
