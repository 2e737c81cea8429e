// Phrases over an index whose lists are long: the candidate search runs through many batches of
// candidates, over dense lists (the checks after the walk read their bits, or a rare letter's
// positions are checked by a dense one's bits in place of the walk), sparse ones and characters
// of two variant forms (each form's list searched a stretch at a time), and the
// results must equal a scan.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/char_variant_map.h"
#include "platform/utf.h"
#include "storage/fulltext/full_text_index_fixture_for_tests.h"

namespace {

// The variant table of the process holds one relation: 见 may stand for 見 (the default kind).
class FullTextIndexPhraseTest : public orvi::test::WithFullTextSegment {
 protected:
  void SetUp() override {
    WithFullTextSegment::SetUp();
    auto* map = static_cast<CCharVariantFile*>(CCharVariantMap::GetInstance(CCharVariantMap::kVariantFile));
    const std::vector<BYTE> table = EncodeCharVariantTable({{u'见', u'見', 4096}});
    map->LoadBytes(table.data(), table.size());
  }
  void TearDown() override {
    CCharVariantMap::ReleaseInstance(CCharVariantMap::kVariantFile);
    WithFullTextSegment::TearDown();
  }
};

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

// Twenty letters, two of them the forms of one character (見, 见), so that a stretch of the
// variant search holds fewer candidates than a batch.
std::vector<std::u16string> MakeVariantTexts() {
  std::mt19937 random(7);
  std::u16string letters = u"見见";
  for (char16_t c = u'A'; c < u'A' + 18; ++c) letters += c;
  std::uniform_int_distribution<size_t> letter(0, letters.size() - 1);
  std::uniform_int_distribution<int> length(0, 200);
  std::vector<std::u16string> texts(2000);
  for (std::u16string& text : texts) {
    for (int count = length(random); count > 0; --count) text += letters[letter(random)];
  }
  return texts;
}

// One letter on a third of the positions (kept as bits too), one rare enough that its phrases
// with the dense one are checked by the dense one's bits; the first text starts with them and the
// last ends with them, at the bits' two ends.
std::vector<std::u16string> MakeRareBesideDenseTexts() {
  std::mt19937 random(8);
  std::uniform_int_distribution<int> draw(0, 299);
  std::uniform_int_distribution<int> other(0x4E00, 0x4E00 + 2000);
  // Long enough that the rare letter's candidates fill more than one batch.
  std::uniform_int_distribution<int> length(0, 120);
  std::vector<std::u16string> texts(1500);
  for (std::u16string& text : texts) {
    for (int count = length(random); count > 0; --count) {
      const int d = draw(random);
      text += d < 100 ? u'A' : d < 102 ? u'B' : d < 117 ? u'C' : static_cast<char16_t>(other(random));
    }
  }
  texts.front() = u"BAB" + texts.front();
  texts.back() += u"ABA";
  return texts;
}

// The text with 見 read as 见: a query's 见 finds both forms by default (見 only itself).
std::u16string FoldVariant(std::u16string text) {
  for (char16_t& c : text) c = c == u'見' ? u'见' : c;
  return text;
}

TEST_F(FullTextIndexPhraseTest, PhrasesOverLongListsFindWhatAScanFinds) {
  // Two nodes and more, repeated letters, any-characters inside and at the ends, and a letter
  // that no text holds.
  const std::vector<std::u16string> letterPhrases = {u"AB",  u"ABC", u"ABCD", u"DAAB", u"AAA",
                                                     u"A%C", u"%BC", u"BC%",  u"ABE"};
  const struct {
    const char* name;
    const char16_t* file;
    std::vector<std::u16string> texts;
    std::vector<std::u16string> phrases;
  } cases[] = {
      {"dense", u"dense.idx", MakeTexts(true), letterPhrases},
      {"sparse", u"sparse.idx", MakeTexts(false), letterPhrases},
      {"variants", u"variants.idx", MakeVariantTexts(), {u"见A", u"A见", u"A见B", u"B%见", u"见见", u"見A"}},
      {"rare beside dense",
       u"rare.idx",
       MakeRareBesideDenseTexts(),
       {u"BA", u"AB", u"ABA", u"BAA", u"B%A", u"A%B", u"BAC", u"CAB", u"BC"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_index.Close();
    const CString name = c.file;
    ASSERT_GT(CFullTextIndex::Create(0, name, CString(kFolder) + u"/" + name), 0);
    ASSERT_EQ(m_index.OpenFile(name, AnalyserMode::kPlainText, CString(kFolder)), 1);
    AddTexts(c.texts);
    ASSERT_EQ(m_index.Flush(), 1);
    for (const std::u16string& phrase : c.phrases) {
      SCOPED_TRACE(orvi::Utf16ToUtf8(phrase));
      std::vector<CRowCount> expected;
      for (size_t row = 0; row < c.texts.size(); ++row) {
        const bool folds = phrase.find(u'见') != std::u16string::npos;
        const int32_t count = CountOccurrences(folds ? FoldVariant(c.texts[row]) : c.texts[row], phrase);
        if (count > 0) expected.push_back({static_cast<int32_t>(row), count});
      }
      const std::vector<CRowCount> found = m_index.SearchRowPairs(phrase, PunctuationMode::kKeep);
      ASSERT_EQ(found.size(), expected.size());
      for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].row, expected[i].row) << i;
        EXPECT_EQ(found[i].count, expected[i].count) << "row " << expected[i].row;
      }
      // The rows alone come the same, through the walk that needs no count.
      const CIntArray rows = m_index.SearchRows(phrase, PunctuationMode::kKeep);
      ASSERT_EQ(static_cast<size_t>(rows.GetCount()), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rows[static_cast<int>(i)], expected[i].row) << i;
    }
  }
}

}  // namespace
