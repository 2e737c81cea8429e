/*
 * Converts chapter markup into new text together with a map from output offsets back to markup
 * offsets and a list of the text pieces met. TokenizeMarkup feeds tags and text in document order
 * to one of three handlers, which write through CMappedOutput so that text and map stay in step.
 * Converter E writes as it reads; F and G collect titles and the big and small text of a paragraph
 * and write them at the closing tag. F chooses by the open elements, G by the last "sb" or title
 * start. The result is taken once, after the whole markup has been read.
 */
#include "service/library/mapped_converter.h"

#include <utility>

#include "common/uni_string.h"
#include "service/library/element_codes.h"
#include "service/library/element_stack.h"
#include "service/library/markup_tokenizer.h"
#include "service/library/text_pair.h"

namespace {

// The converted text and its map, written together.
class CMappedOutput {
 public:
  // Text copied unit for unit from the markup at source.
  void WriteCopied(std::u16string_view text, int32_t source) {
    // Empty text must not add a pair, as the pair would describe no output.
    if (text.empty()) return;
    const int32_t at = m_text.GetLength();
    const auto& pairs = m_map.GetPairs();
    // A pair covers what follows it for as long as both offsets advance together. With a last pair
    // of output 10 and source 50 and the output now at 14, text from source 54 needs no new pair,
    // while text from 60 adds (14, 60). The sum is formed in 64 bits so that it cannot overflow.
    const bool continues = !pairs.empty() && pairs.back().sourceOffset != kUnmappedSource &&
                           static_cast<int64_t>(pairs.back().sourceOffset) + at - pairs.back().outputOffset == source;
    if (!continues) m_map.AddPair(at, source);
    m_text.Append(text);
  }
  // Text the converter wrote itself.
  void WriteOwn(std::u16string_view text) {
    if (text.empty()) return;
    const auto& pairs = m_map.GetPairs();
    // Neighbouring pieces of own text share one unmapped pair, so "<", "p" and ">" written in a
    // row add at most one.
    if (pairs.empty() || pairs.back().sourceOffset != kUnmappedSource) {
      m_map.AddPair(m_text.GetLength(), kUnmappedSource);
    }
    m_text.Append(text);
  }
  void Write(const CTwoEndedText& text) {
    text.ForEachStretch([this](const CTwoEndedText::Stretch& stretch) {
      if (stretch.source == CTwoEndedText::kNoSource) {
        WriteOwn(stretch.text);
      } else {
        WriteCopied(stretch.text, stretch.source);
      }
    });
  }

  // The map is moved out, so the output must not be used afterwards.
  CConvertResult TakeResult(CHitList pieces) { return {CString(m_text.view()), std::move(m_map), std::move(pieces)}; }

 private:
  CUniString m_text;
  CPositionMap m_map;
};

class CMappedConverterE final : public CMarkupHandler {
 public:
  CConvertResult TakeResult() { return m_output.TakeResult(std::move(m_pieces)); }

  void OnStartElement(const CTextPiece& name, const CTextPiece&) override {
    // Start and end tags must pass the same test; otherwise the output would hold a tag without
    // its partner. The attributes are dropped.
    if (!IsWritten(ClassifyElement(name.view()))) return;
    m_output.WriteOwn(u"<");
    m_output.WriteOwn(name.view());
    m_output.WriteOwn(u">");
  }
  void OnEndElement(const CTextPiece& name) override {
    if (!IsWritten(ClassifyElement(name.view()))) return;
    m_output.WriteOwn(u"</");
    m_output.WriteOwn(name.view());
    m_output.WriteOwn(u">");
  }
  void OnText(const CTextPiece& piece) override {
    const CTextPiece trimmed = TrimPieceSpaces(piece);
    if (trimmed.length == 0) return;
    // Position and length are those of the trimmed text in the markup; a piece of nothing but
    // spaces is left out. F and G record their pieces untrimmed.
    m_pieces.push_back({0, trimmed.position, trimmed.length});
    m_output.WriteCopied(trimmed.view(), trimmed.position);
  }

 private:
  // A declaration has no end tag to write, so its start tag would leave the text ill-formed.
  static bool IsWritten(int32_t code) {
    switch (code) {
      case element::kInstruction:
      case element::kSb:
      case element::kLb:
      case element::kBb:
      case element::kPb:
      case element::kIb:
      case element::kSection: return false;
      default: return true;
    }
  }

  CMappedOutput m_output;
  CHitList m_pieces;
};

// What converters F and G share: the title buffer, the two pairs of a paragraph and how they
// are written out. They differ in what decides where running text goes.
class CMappedPairConverter : public CMarkupHandler {
 public:
  CConvertResult TakeResult() { return m_output.TakeResult(std::move(m_pieces)); }

 protected:
  // The start tags both handle alike.
  void StartCommon(int32_t code, std::u16string_view attributes) {
    switch (code) {
      case element::kBb: StartRunAtBb(attributes, &m_finished, &m_current); break;
      case element::kTitle: OpenTag(u"title", attributes); break;
      case element::kP: OpenTag(u"p", attributes); break;
      case element::kSection: OpenTag(u"section", attributes); break;
      case element::kArticle: OpenTag(u"article", attributes); break;
      default: break;
    }
  }

  void EndCommon(int32_t code) {
    switch (code) {
      case element::kTitle:
        // The title is written at its end tag, and the buffer is cleared so that a second title
        // does not repeat the first.
        m_output.Write(m_title);
        m_title.Clear();
        m_output.WriteOwn(u"</title>");
        break;
      case element::kP: WritePairs(u"</p>"); break;
      // Text collected since the last paragraph end is written here, so text after the last "p" is
      // not lost.
      case element::kArticle: WritePairs(u"</article>"); break;
      case element::kSection: m_output.WriteOwn(u"</section>"); break;
      default: break;
    }
  }

  void AddTitle(const CTextPiece& text) { m_title.Append(text.view(), text.position); }
  void AddBig(const CTextPiece& text) { m_current.AddBig(text.view(), text.position); }
  void AddSmall(const CTextPiece& text) { m_current.AddSmall(text.view(), text.position); }
  void BreakSmall() { m_current.BreakSmall(); }
  void AddPiece(const CTextPiece& piece) { m_pieces.push_back({0, piece.position, piece.length}); }

 private:
  void OpenTag(std::u16string_view name, std::u16string_view attributes) {
    m_output.WriteOwn(StartTagText(name, attributes));
  }
  // Both pairs' big text as one run, then their small text, then endTag; the pairs emptied.
  void WritePairs(std::u16string_view endTag) {
    // Checking both pairs avoids an empty "big" element. With finished big "甲", current big "乙"
    // and small "丙", a paragraph ends as <big>甲乙</big><small>丙</small></p>.
    if (m_finished.GetBigLength() > 0 || m_current.GetBigLength() > 0) {
      m_output.WriteOwn(u"<big>");
      m_output.Write(m_finished.GetBig());
      m_output.Write(m_current.GetBig());
      m_output.WriteOwn(u"</big>");
    }
    if (m_finished.GetSmallLength() > 0 || m_current.GetSmallLength() > 0) {
      m_output.WriteOwn(u"<small>");
      m_output.Write(m_finished.GetSmall());
      m_output.Write(m_current.GetSmall());
      m_output.WriteOwn(u"</small>");
    }
    // Without the reset, the next paragraph would begin with this one's text.
    m_finished.Reset();
    m_current.Reset();
    m_output.WriteOwn(endTag);
  }

  CMappedOutput m_output;
  CHitList m_pieces;
  CTwoEndedText m_title;
  CTextPair m_finished;  // the runs of the paragraph that a "bb" closed
  CTextPair m_current;   // the run being read
};

class CMappedConverterF final : public CMappedPairConverter {
 public:
  void OnStartElement(const CTextPiece& name, const CTextPiece& attributes) override {
    const int32_t code = ClassifyElement(name.view());
    // Every start tag is pushed, even one that writes nothing, because every end tag pops one
    // entry.
    m_stack.Push(code);
    if (code == element::kBig) {
      BreakSmall();
    } else {
      StartCommon(code, attributes.view());
    }
  }
  void OnEndElement(const CTextPiece& name) override {
    m_stack.Pop();
    EndCommon(ClassifyElement(name.view()));
  }
  void OnText(const CTextPiece& piece) override {
    const CTextPiece text = TrimPieceSpaces(piece);
    // Text inside both a title and a "big" goes to both places. Of "big" and "small", "big" wins
    // when they are nested. Text in none of the three is not written, but its piece is still
    // recorded.
    if (m_stack.Holds(element::kTitle)) AddTitle(text);
    if (m_stack.Holds(element::kBig)) {
      AddBig(text);
    } else if (m_stack.Holds(element::kSmall)) {
      AddSmall(text);
    }
    AddPiece(piece);
  }

 private:
  CElementStack m_stack;
};

class CMappedConverterG final : public CMappedPairConverter {
 public:
  void OnStartElement(const CTextPiece& name, const CTextPiece& attributes) override {
    const int32_t code = ClassifyElement(name.view());
    if (code == element::kSb) {
      // An "sb" changes the mode and writes no tag. Switching to big also breaks the small text,
      // as a "big" start tag does in F.
      if (SbSwitchesToBig(attributes.view())) {
        m_mode = Mode::kBig;
        BreakSmall();
      } else {
        m_mode = Mode::kSmall;
      }
      return;
    }
    if (code == element::kTitle) m_mode = Mode::kTitle;
    StartCommon(code, attributes.view());
  }
  void OnEndElement(const CTextPiece& name) override { EndCommon(ClassifyElement(name.view())); }
  void OnText(const CTextPiece& piece) override {
    const CTextPiece text = TrimPieceSpaces(piece);
    // The mode outlasts the end of a paragraph, so text in the next "p" goes on as big or small
    // until an "sb" or a title changes it.
    switch (m_mode) {
      case Mode::kBig: AddBig(text); break;
      case Mode::kSmall: AddSmall(text); break;
      case Mode::kTitle: AddTitle(text); break;
    }
    AddPiece(piece);
  }

 private:
  // Where running text goes; it stays a title's until the next "sb".
  enum class Mode { kTitle, kBig, kSmall };
  // Text before the first "sb" is added to the title buffer, which is written at the next title
  // end tag.
  Mode m_mode = Mode::kTitle;
};

template <typename Converter>
CConvertResult Convert(std::u16string_view markup) {
  // A fresh converter for each call keeps buffers, mode and open elements of one chapter out of
  // the next.
  Converter converter;
  TokenizeMarkup(markup, &converter);
  return converter.TakeResult();
}

}  // namespace

CConvertResult ConvertMappedE(std::u16string_view markup) { return Convert<CMappedConverterE>(markup); }
CConvertResult ConvertMappedF(std::u16string_view markup) { return Convert<CMappedConverterF>(markup); }
CConvertResult ConvertMappedG(std::u16string_view markup) { return Convert<CMappedConverterG>(markup); }
