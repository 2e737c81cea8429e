#include "storage/tables/ordered_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "storage/tables/key_compare.h"

namespace {

// Rows whose texts live in memory; a row past the end reads as missing.
struct Texts {
  std::vector<std::u16string> rows;

  bool Read(int32_t row, std::u16string* text) const {
    text->clear();
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return false;
    *text = rows[static_cast<size_t>(row)];
    return true;
  }
  int Order(int32_t row, const CVariant& key, bool* missing) const {
    std::u16string text;
    if (!Read(row, &text)) {
      *missing = true;
      return CompareKeys(CVariant(), key);
    }
    return CompareKeys(CVariant::Bstr(CString(text)), key);
  }
};

// The same rows kept with the folded units of a text column and by compares alone: every
// answer must agree.
class TextOrderedRows : public ::testing::Test {
 protected:
  RowKeyOrder Order() {
    return [this](int32_t row, const CVariant& key, bool* missing) { return m_texts.Order(row, key, missing); };
  }
  COrderedRows m_withText{Order(), [this](int32_t row, std::u16string* text) { return m_texts.Read(row, text); }};
  COrderedRows m_plain{Order()};
  Texts m_texts;
  std::mt19937 m_random{7};

  // Mostly texts under one prefix, so that the shared prefix forms and then narrows; the tails
  // cross the kept units' end and use both cases, a unit above every other and a CJK one.
  std::u16string RandomText() {
    static const std::u16string kPrefixes[] = {u"10.5281/PMWT.", u"10.5281/pmwt.0", u"10.5", u"",
                                               std::u16string(70, u'x')};
    static const char16_t kTail[] = u"aAbB\u4E00\uFFFF";
    const uint32_t pick = m_random() % 20;
    std::u16string text = kPrefixes[pick < 14 ? 0 : pick % 5];
    for (int n = static_cast<int>(m_random() % 10); n > 0; --n) text += kTail[m_random() % 6];
    return text;
  }
  // A key like the texts, or one shortened, recased, with a zero unit, or outside them all.
  CVariant RandomKey() {
    std::u16string key = m_texts.rows.empty() ? RandomText() : m_texts.rows[m_random() % m_texts.rows.size()];
    switch (m_random() % 6) {
      case 0: key = RandomText(); break;
      case 1: key.resize(key.size() / 2); break;
      case 2:
        std::transform(key.begin(), key.end(), key.begin(), [](char16_t u) { return u == u'a' ? u'A' : u; });
        break;
      case 3: key.push_back(u'\0'); break;
      case 4: key = u"10.5281/PMWT.\0" + key; break;
      default: break;
    }
    return CVariant::Bstr(CString(key));
  }
  void AddRow(const std::u16string& text) {
    const int32_t row = static_cast<int32_t>(m_texts.rows.size());
    m_texts.rows.push_back(text);
    const CVariant value = CVariant::Bstr(CString(text));
    m_withText.Add(row, value);
    m_plain.Add(row, value);
  }
  void AddRow() { AddRow(RandomText()); }
  void RemoveRandomRow() {
    const std::vector<int32_t> rows = m_plain.ToVector();
    const int32_t row = rows[m_random() % rows.size()];
    const CVariant value = CVariant::Bstr(CString(m_texts.rows[static_cast<size_t>(row)]));
    ASSERT_EQ(m_withText.Remove(row, value), m_plain.Remove(row, value));
  }
  void ExpectSameAnswers(int searches) {
    ASSERT_EQ(m_withText.ToVector(), m_plain.ToVector());
    for (int i = 0; i < searches; ++i) {
      const CVariant key = RandomKey();
      const CIntArray found = m_withText.Search(key);
      const CIntArray expected = m_plain.Search(key);
      ASSERT_EQ(std::vector<int32_t>(found.begin(), found.end()),
                std::vector<int32_t>(expected.begin(), expected.end()))
          << key.GetBstr();
    }
  }
  // MayHoldValueIn of both agrees; over a list in order it is exact: some live row's text
  // lies in [lower, upper), mostly a key and the same key with its last unit raised (the
  // texts beginning with a prefix).
  void ExpectSameRangeAnswers(int probes, bool inOrder) {
    for (int i = 0; i < probes; ++i) {
      const CVariant lower = RandomKey();
      std::u16string raised(lower.GetBstr().view());
      if (!raised.empty()) ++raised.back();
      const CVariant upper = m_random() % 4 == 0 ? RandomKey() : CVariant::Bstr(CString(raised));
      const bool held = m_withText.MayHoldValueIn(lower, upper);
      ASSERT_EQ(held, m_plain.MayHoldValueIn(lower, upper)) << lower.GetBstr() << " " << upper.GetBstr();
      if (!inOrder) continue;
      bool expected = false;
      for (const int32_t row : m_plain.ToVector()) {
        const CVariant value = CVariant::Bstr(CString(m_texts.rows[static_cast<size_t>(row)]));
        expected = expected || (CompareKeys(value, lower) >= 0 && CompareKeys(value, upper) < 0);
      }
      ASSERT_EQ(held, expected) << lower.GetBstr() << " " << upper.GetBstr();
    }
  }
};

TEST_F(TextOrderedRows, AgreesWithComparesThroughAddsRemovesAndSearches) {
  for (int step = 0; step < 3000; ++step) {
    if (m_random() % 4 != 0 || m_plain.GetCount() == 0) {
      AddRow();
    } else {
      RemoveRandomRow();
    }
    if (step % 100 == 0) ExpectSameAnswers(50);
    if (step % 300 == 0) ExpectSameRangeAnswers(20, true);
  }
  ExpectSameAnswers(500);
  ExpectSameRangeAnswers(200, true);
}

// A key searched for and not found is then mostly added (a DOI checked before its row): the
// row must stand where the compares put it, also when the rows changed in between.
TEST_F(TextOrderedRows, ARowAddedAfterASearchForItsTextStandsInOrder) {
  for (int step = 0; step < 2000; ++step) {
    const std::u16string text = RandomText();
    (void)m_withText.Search(CVariant::Bstr(CString(text)));
    if (m_random() % 4 == 0 && m_plain.GetCount() > 0) RemoveRandomRow();
    if (m_random() % 4 == 0) AddRow();
    AddRow(text);
    if (step % 200 == 0) ExpectSameAnswers(50);
  }
  ExpectSameAnswers(500);
}

// A stored list out of order (damaged, or sorted elsewhere), or naming a row whose text is
// missing, answers as the compares alone answer it.
TEST_F(TextOrderedRows, ListsOutOfOrderOrWithMissingRowsAnswerAsComparesDo) {
  for (int i = 0; i < 600; ++i) m_texts.rows.push_back(RandomText());
  std::vector<int32_t> rows(m_texts.rows.size());
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int32_t>(i);
  std::sort(rows.begin(), rows.end(), [this](int32_t a, int32_t b) {
    return CompareKeys(CVariant::Bstr(CString(m_texts.rows[static_cast<size_t>(a)])),
                       CVariant::Bstr(CString(m_texts.rows[static_cast<size_t>(b)]))) < 0;
  });
  std::swap(rows[10], rows[500]);
  rows.push_back(5000);  // no text
  m_withText.Assign(rows);
  m_plain.Assign(rows);
  ExpectSameAnswers(1000);
  ExpectSameRangeAnswers(200, false);
  for (int i = 0; i < 200; ++i) AddRow();
  ExpectSameAnswers(1000);
}

// Rows mostly come in runs that each file after the row before (the chapters of one book, in
// a text order that "c10" after "c9" breaks), between runs anywhere: the list must stay in the
// order a plain sort of the live rows gives, equal texts by row.
TEST_F(TextOrderedRows, RunsOfRowsAddedInOrderStandAsASortPutsThem) {
  std::vector<bool> live;
  for (int book = 0; book < 300; ++book) {
    const std::u16string doi = u"10.5281/PMWT." + std::u16string(1, static_cast<char16_t>(u'a' + m_random() % 26)) +
                               std::u16string(m_random() % 3, u'B');
    const int chapters = static_cast<int>(m_random() % 25);
    for (int chapter = 1; chapter <= chapters; ++chapter) {
      std::u16string text = doi + u"/c";
      for (const char digit : std::to_string(m_random() % 8 == 0 ? chapter - 1 : chapter)) text += digit;
      AddRow(text);
      live.push_back(true);
    }
    if (book % 3 == 0 && m_plain.GetCount() > 0) {
      const std::vector<int32_t> rows = m_plain.ToVector();
      const int32_t row = rows[m_random() % rows.size()];
      ASSERT_TRUE(m_plain.Remove(row, CVariant::Bstr(CString(m_texts.rows[static_cast<size_t>(row)]))));
      ASSERT_TRUE(m_withText.Remove(row, CVariant::Bstr(CString(m_texts.rows[static_cast<size_t>(row)]))));
      live[static_cast<size_t>(row)] = false;
    }
  }
  std::vector<int32_t> sorted;
  for (size_t row = 0; row < live.size(); ++row) {
    if (live[row]) sorted.push_back(static_cast<int32_t>(row));
  }
  std::stable_sort(sorted.begin(), sorted.end(), [this](int32_t a, int32_t b) {
    return CompareKeys(CVariant::Bstr(CString(m_texts.rows[static_cast<size_t>(a)])),
                       CVariant::Bstr(CString(m_texts.rows[static_cast<size_t>(b)]))) < 0;
  });
  EXPECT_EQ(m_plain.ToVector(), sorted);
  ExpectSameAnswers(500);
}

}  // namespace
