// Phrases over an index whose lists are long: the candidate search runs through many batches of
// candidates, over dense lists (the checks after the walk read their bits) and sparse ones, and
// the results must equal a scan.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/utf.h"
#include "storage/fulltext/full_text_index_fixture_for_tests.h"

namespace {

class FullTextIndexPhraseTest : public orvi::test::WithFullTextSegment {};

// Non-overlapping occurrences of the phrase in the text, '%' standing for any character.
int32_t CountOccurrences(const std::u16string& text, const std::u16string& phrase) {
  int32_t count = 0;
  for (size_t s = 0; s + phrase.size() <= text.size();) {
    bool matches = true;
    for (size_t k = 0; k < phrase.size() && matches; ++k) matches = phrase[k] == u'%' || phrase[k] == text[s + k];
    if (matches) {
      ++count;
      s += phrase.size();
    } else {
      ++s;
    }
  }
  return count;
}

// Dense: four letters, every list kept as bits too. Sparse: phrases between long runs of other
// characters, so that no letter's list keeps bits.
std::vector<std::u16string> MakeTexts(bool dense) {
  std::mt19937 random(dense ? 5 : 6);
  std::uniform_int_distribution<int> letter(0, 3);
  std::uniform_int_distribution<int> length(0, 40);
  const std::u16string pieces[] = {u"AB", u"ABC", u"ABD", u"ABCD", u"DAAB", u"AAA", u"BCA"};
  std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> other(0x4E00, 0x4E00 + 2000);
  std::uniform_int_distribution<int> run(250, 600);
  std::vector<std::u16string> texts(dense ? 1500 : 500);
  for (std::u16string& text : texts) {
    for (int count = length(random); dense && count > 0; --count) text += static_cast<char16_t>(u'A' + letter(random));
    for (int count = length(random) / 10; !dense && count > 0; --count) {
      text += pieces[piece(random)];
      for (int n = run(random); n > 0; --n) text += static_cast<char16_t>(other(random));
    }
  }
  return texts;
}

TEST_F(FullTextIndexPhraseTest, PhrasesOverLongListsFindWhatAScanFinds) {
  for (const bool dense : {true, false}) {
    SCOPED_TRACE(dense ? "dense" : "sparse");
    m_index.Close();
    const CString name = dense ? u"dense.idx" : u"sparse.idx";
    ASSERT_GT(CFullTextIndex::Create(0, name, CString(kFolder) + u"/" + name), 0);
    ASSERT_EQ(m_index.OpenFile(name, AnalyserMode::kPlainText, CString(kFolder)), 1);
    const std::vector<std::u16string> texts = MakeTexts(dense);
    AddTexts(texts);
    ASSERT_EQ(m_index.Flush(), 1);
    // Two nodes and more, repeated letters, any-characters inside and at the ends, and a
    // letter that no text holds.
    for (const std::u16string phrase : {u"AB", u"ABC", u"ABCD", u"DAAB", u"AAA", u"A%C", u"%BC", u"BC%", u"ABE"}) {
      SCOPED_TRACE(orvi::Utf16ToUtf8(phrase));
      std::vector<CRowCount> expected;
      for (size_t row = 0; row < texts.size(); ++row) {
        const int32_t count = CountOccurrences(texts[row], phrase);
        if (count > 0) expected.push_back({static_cast<int32_t>(row), count});
      }
      const std::vector<CRowCount> found = m_index.SearchRowPairs(phrase, PunctuationMode::kKeep);
      ASSERT_EQ(found.size(), expected.size());
      for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].row, expected[i].row) << i;
        EXPECT_EQ(found[i].count, expected[i].count) << "row " << expected[i].row;
      }
    }
  }
}

}  // namespace
