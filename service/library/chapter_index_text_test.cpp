#include "service/library/chapter_index_text.h"

#include <gtest/gtest.h>

#include <string>

#include "service/library/chapter_types.h"
#include "service/library/index_text_converter.h"
#include "service/library/markup_fixtures_for_tests.h"

namespace {

// Both texts of markup as converter A (kDocumentType) or B (kDocument3Type) writes them, each
// from a conversion of its own.
void ExpectConverterTexts(const CString& type, const std::u16string& markup) {
  const auto convert = [&type](std::u16string_view text, IndexPunctuation punctuation) {
    return type == kDocumentType ? ConvertToIndexTextA(text, punctuation) : ConvertToIndexTextB(text, punctuation);
  };
  CChapterIndexTexts texts;
  ConvertChapterToIndexTexts(type, markup, &texts);
  EXPECT_EQ(texts.index, convert(markup, IndexPunctuation::kKeep));
  EXPECT_EQ(texts.indexNp, convert(markup, IndexPunctuation::kDrop));
}

// Where punctuation alone decides whether a run is empty, or a downward run reverses a
// reference, dropping punctuation from the first text would give another text.
TEST(ChapterIndexTextTest, TheTextWithoutPunctuationIsTheConvertersOwn) {
  struct Case {
    const char* what;
    const char16_t* type;
    std::u16string markup;
  };
  const Case cases[] = {
      {"plain paragraphs", kDocumentType, u"<section><title>「序」</title><p><sb type='B'/>子曰：學。</p></section>"},
      {"punctuation in attributes and references", kDocumentType, u"<p n='a,b'><sb type='B'/>子曰，&amp;</p>"},
      {"a main-text run of punctuation alone", kDocumentType, u"<p><sb type='B'/>。」</p>"},
      {"commentary of punctuation alone beside main text", kDocumentType, u"<p><sb type='B'/>x<sb/>，</p>"},
      {"commentary of punctuation alone alone", kDocumentType, u"<p><sb/>，</p>"},
      {"a break after commentary of punctuation alone", kDocumentType, u"<p><sb/>，<sb type='B'/>y</p>"},
      {"a break after punctuation ending commentary", kDocumentType, u"<p><sb/>注，<sb type='B'/>y</p>"},
      {"a break after a joined run of punctuation", kDocumentType, u"<p><sb/>a<bb/>。<sb type='B'/>b</p>"},
      {"two breaks", kDocumentType, u"<p><sb/>a<sb type='B'/><sb/><sb type='B'/>b</p>"},
      {"a downward run with a reference", kDocumentType, u"<p><sb type='B'/><bb direction='↓'/>a&amp;b，c</p>"},
      {"a title of punctuation alone", kDocumentType, u"<title>「」</title><p><sb type='B'/>x</p>"},
      {"blanks between runs", kDocumentType, u"<p>\n  <sb type='B'/> a <sb/> </p>"},
      {"the empty markup", kDocumentType, u""},
      {"a big element of punctuation alone", kDocument3Type, u"<p><big>，</big></p>"},
      {"small then big", kDocument3Type, u"<p><small>。</small><big>一，二</big></p>"},
      {"an article joins its runs", kDocument3Type, u"<article><big>a</big><bb/><small>，</small></article>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectConverterTexts(c.type, c.markup);
  }
}

TEST(ChapterIndexTextTest, RandomMarkupGivesTheConvertersTexts) {
  CRandomMarkup random(8513);
  for (int i = 0; i < 3000; ++i) {
    const std::u16string markup = random.Make();
    SCOPED_TRACE(CString(markup).ToUtf8());
    ExpectConverterTexts(kDocumentType, markup);
    ExpectConverterTexts(kDocument3Type, markup);
  }
}

// One pair written over chapter after chapter, longer and shorter ones of every kind of type,
// holds the texts a fresh pair gets: nothing of the chapter before is left in it.
TEST(ChapterIndexTextTest, AReusedPairHoldsOnlyTheLastChaptersTexts) {
  const char16_t* const types[] = {kDocumentType, kDocument3Type, kWordMarkedType, kTocType};
  CRandomMarkup random(2291);
  CChapterIndexTexts reused;
  for (int i = 0; i < 400; ++i) {
    const CString type = types[i % 4];
    const std::u16string markup = random.Make();
    SCOPED_TRACE(CString(markup).ToUtf8());
    CChapterIndexTexts fresh;
    ConvertChapterToIndexTexts(type, markup, &fresh);
    ConvertChapterToIndexTexts(type, markup, &reused);
    EXPECT_EQ(reused.index, fresh.index);
    EXPECT_EQ(reused.indexNp, fresh.indexNp);
  }
}

}  // namespace
