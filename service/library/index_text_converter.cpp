#include "service/library/index_text_converter.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "common/punctuation.h"
#include "service/library/element_codes.h"
#include "service/library/element_stack.h"
#include "service/library/markup_tokenizer.h"
#include "service/library/text_pair.h"

using std::literals::operator""sv;

namespace {

// The kind of running text being read.
enum class RunMode { kNone, kBig, kSmall };

// What converters A and B share; they differ in what switches the run kind and in how an
// article ends.
class CIndexTextConverter : public CMarkupHandler {
 public:
  // Empties what the last markup left, taking *output's buffer for the output, with room for
  // as many units as the next markup has; the other buffers keep their capacity.
  void Start(IndexPunctuation punctuation, size_t markupUnits, CString* output) {
    m_punctuation = punctuation;
    m_mode = RunMode::kNone;
    m_readDownwards = false;
    m_title.clear();
    m_note.clear();
    for (CTextPair* pair : {&m_finished, &m_current}) {
      pair->Reset();
      pair->SetReversed(false);
    }
    m_stack.Clear();
    output->Swap(&m_output);
    m_output.clear();
    m_output.reserve(markupUnits);
  }

  // Hands the output back in the buffer Start took.
  void Finish(CString* output) { output->Swap(&m_output); }
  // Whether a run of the last markup was read downwards.
  bool ReadDownwards() const { return m_readDownwards; }

  void OnStartElement(const CTextPiece& name, const CTextPiece& attributes) override {
    const int32_t code = ClassifyElement(name.view());
    m_stack.Push(code);
    StartElement(code, attributes.view());
  }

  void OnEndElement(const CTextPiece& name) override {
    m_stack.Pop();
    EndElement(ClassifyElement(name.view()));
  }

  void OnText(const CTextPiece& piece) override {
    // Read in place: the trimmed piece, or a reused buffer of it without punctuation.
    std::u16string_view text = TrimPiece(piece);
    if (m_punctuation == IndexPunctuation::kDrop) {
      m_kept.clear();
      std::copy_if(text.begin(), text.end(), std::back_inserter(m_kept),
                   [](char16_t unit) { return !IsPunctuation(unit); });
      text = m_kept;
    }
    if (m_stack.Holds(element::kTitle)) {
      m_title.append(text);
    } else if (m_stack.Holds(element::kNote)) {
      m_note.append(text);
    }
    if (m_mode == RunMode::kBig) m_current.AddBig(text);
    if (m_mode == RunMode::kSmall) m_current.AddSmall(text);
  }

 protected:
  virtual void StartElement(int32_t code, std::u16string_view attributes) {
    switch (code) {
      case element::kBb:
        StartRunAtBb(attributes, &m_finished, &m_current);
        m_readDownwards |= m_current.IsReversed();
        break;
      case element::kTitle: OpenTag(u"title", attributes); break;
      case element::kNote: OpenTag(u"note", attributes); break;
      case element::kP: OpenTag(u"p", attributes); break;
      case element::kSection: OpenTag(u"section", attributes); break;
      case element::kArticle: OpenTag(u"article", attributes); break;
      default: break;
    }
  }

  virtual void EndElement(int32_t code) {
    switch (code) {
      case element::kTitle: CloseBuffered(&m_title, u"</title>"); break;
      case element::kNote: CloseBuffered(&m_note, u"</note>"); break;
      case element::kP:
        RenderBothPairs();
        m_output.append(u"</p>"sv);
        break;
      case element::kSection: m_output.append(u"</section>"sv); break;
      case element::kArticle:
        RenderBothPairs();
        m_output.append(u"</article>"sv);
        break;
      default: break;
    }
  }

  void SwitchToBig() {
    m_mode = RunMode::kBig;
    m_current.BreakSmall();
  }
  void SwitchToSmall() { m_mode = RunMode::kSmall; }

  // The first pair, then the current one, each rendered and emptied.
  void RenderBothPairs() {
    RenderAndReset(&m_finished);
    RenderAndReset(&m_current);
  }
  // The current pair joined to the first, rendered as one and emptied.
  void RenderJoinedPairs() {
    m_finished.Append(m_current);
    m_current.Reset();
    RenderAndReset(&m_finished);
  }

  std::u16string m_output;

 private:
  // Written in place, as StartTagText spells it, with one growth of the output: no string of its
  // own per tag.
  void OpenTag(std::u16string_view name, std::u16string_view attributes) {
    const size_t at = m_output.size();
    m_output.resize(at + name.size() + attributes.size() + 3);
    char16_t* out = m_output.data() + at;
    *out++ = u'<';
    out = std::copy(name.begin(), name.end(), out);
    *out++ = u' ';
    out = std::copy(attributes.begin(), attributes.end(), out);
    *out = u'>';
  }
  void CloseBuffered(std::u16string* buffer, std::u16string_view endTag) {
    m_output.append(*buffer).append(endTag);
    buffer->clear();
  }
  void RenderAndReset(CTextPair* pair) {
    pair->Render(&m_output);
    pair->Reset();
  }

  IndexPunctuation m_punctuation = IndexPunctuation::kKeep;
  RunMode m_mode = RunMode::kNone;
  bool m_readDownwards = false;
  std::u16string m_title;
  std::u16string m_note;
  std::u16string m_kept;  // the text piece without punctuation
  CTextPair m_finished;   // the runs of the paragraph that a "bb" closed
  CTextPair m_current;    // the run being read
  CElementStack m_stack;
};

class CMarkupConverterA final : public CIndexTextConverter {
 private:
  void StartElement(int32_t code, std::u16string_view attributes) override {
    if (code != element::kSb) return CIndexTextConverter::StartElement(code, attributes);
    if (SbSwitchesToBig(attributes)) {
      SwitchToBig();
    } else {
      SwitchToSmall();
    }
  }
};

class CMarkupConverterB final : public CIndexTextConverter {
 private:
  void StartElement(int32_t code, std::u16string_view attributes) override {
    if (code == element::kBig) return SwitchToBig();
    if (code == element::kSmall) return SwitchToSmall();
    CIndexTextConverter::StartElement(code, attributes);
  }
  void EndElement(int32_t code) override {
    if (code != element::kArticle) return CIndexTextConverter::EndElement(code);
    RenderJoinedPairs();
    m_output.append(u"</article>"sv);
  }
};

template <typename Converter>
void Convert(std::u16string_view markup, IndexPunctuation punctuation, CString* out, bool* readDownwards) {
  // One converter a thread, started afresh for every markup, so its buffers are not made again.
  thread_local Converter converter;
  converter.Start(punctuation, markup.size(), out);
  TokenizeMarkup(markup, &converter);
  converter.Finish(out);
  if (readDownwards) *readDownwards = converter.ReadDownwards();
}

}  // namespace

void ConvertToIndexTextA(std::u16string_view markup, IndexPunctuation punctuation, CString* out, bool* readDownwards) {
  Convert<CMarkupConverterA>(markup, punctuation, out, readDownwards);
}

void ConvertToIndexTextB(std::u16string_view markup, IndexPunctuation punctuation, CString* out, bool* readDownwards) {
  Convert<CMarkupConverterB>(markup, punctuation, out, readDownwards);
}

CString ConvertToIndexTextA(std::u16string_view markup, IndexPunctuation punctuation) {
  CString text;
  ConvertToIndexTextA(markup, punctuation, &text);
  return text;
}

CString ConvertToIndexTextB(std::u16string_view markup, IndexPunctuation punctuation) {
  CString text;
  ConvertToIndexTextB(markup, punctuation, &text);
  return text;
}
