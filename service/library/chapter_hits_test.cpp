#include "service/library/chapter_hits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "storage/fulltext/hit_marking.h"
#include "storage/fulltext/text_index.h"

namespace {

// Text sorted by "sb" milestones (the form of kDocumentType); 玄 at unit 19.
constexpr char16_t kMilestoneMarkup[] = u"<p><sb type='B'/>天地玄黃</p>";
// Text sorted by "big" elements (the form of kDocument3Type and kDocument4Type); 玄 at unit 10.
constexpr char16_t kBigMarkup[] = u"<p><big>天地玄黃</big></p>";

std::unique_ptr<CByteBlock> Block(const std::vector<uint8_t>& bytes) {
  auto block = std::make_unique<CByteBlock>();
  block->data = std::make_unique<BYTE[]>(bytes.size());
  std::memcpy(block->data.get(), bytes.data(), bytes.size());
  block->length = static_cast<int>(bytes.size());
  return block;
}

// The chapter text with the stored converted text of storedFrom and its term table.
CChapterSource WithTermTable(const CString& text, std::u16string_view storedFrom) {
  CTextIndex reader;
  CChapterSource source{text, reader.Analyse(storedFrom, PunctuationMode::kKeep, true), nullptr};
  source.termTable = Block(reader.GetStringTable().ToImage());
  return source;
}

CHitList Find(std::u16string_view type, const CChapterSource& source, std::u16string_view expression) {
  return FindChapterHits(DocumentMarkingOfType(type), source, expression);
}

TEST(ChapterHits, TheTypeChoosesThePath) {
  struct Case {
    const char16_t* type;
    const char16_t* markup;
    bool stored;  // with a stored converted text and term table of the markup
    CHitList hits;
  };
  const Case cases[] = {
      {kDocumentType, kMilestoneMarkup, false, {{0, 19, 2}}},
      // Converter G keeps text before the first "sb" for a title that never comes.
      {kDocumentType, kBigMarkup, false, {}},
      {kDocument3Type, kBigMarkup, false, {{0, 10, 2}}},
      {kDocument4Type, kBigMarkup, false, {{0, 10, 2}}},
      // Converter F writes only text inside "big" and "small".
      {kDocument3Type, kMilestoneMarkup, false, {}},
      {kWordMarkedType, kMilestoneMarkup, true, {{0, 19, 2}}},
      // The word-marked type is searched only through what the package stores.
      {kWordMarkedType, kMilestoneMarkup, false, {}},
      // A stored text does not make other types take the term-table path.
      {u"text/x-okb-toc", kMilestoneMarkup, true, {}},
      {u"text/x-okb-document2", kMilestoneMarkup, true, {}},
      {u"TEXT/X-OKB-DOCUMENT", kMilestoneMarkup, true, {}},
  };
  for (const Case& c : cases) {
    const CChapterSource source = c.stored ? WithTermTable(c.markup, c.markup) : CChapterSource{c.markup, {}, {}};
    EXPECT_EQ(Find(c.type, source, u"玄黃"), c.hits) << CString(c.type) << " " << CString(c.markup);
  }
}

TEST(ChapterHits, PunctuationIsDroppedOnlyForTheMarker) {
  const CChapterSource source{u"<p><sb type='B'/>天地玄，黃</p>", {}, {}};
  EXPECT_EQ(Find(kDocumentType, source, u"玄黃"), CHitList{});
  // The hit leaves the dropped mark out.
  EXPECT_EQ(Find(kDocumentType, source, u"玄黃≮np=1≯"), (CHitList{{0, 19, 1}, {0, 21, 1}}));
  EXPECT_EQ(SearchModeOfExpression(u"玄黃≮np=1≯"), PunctuationMode::kDrop);
  EXPECT_EQ(SearchModeOfExpression(u"玄黃≮np=2≯"), PunctuationMode::kKeep);
}

TEST(ChapterHits, StoredHitsAreCutToTheChapterText) {
  // A stored text that does not belong to the chapter: its hits lie past the text's end.
  const CChapterSource source = WithTermTable(u"玄黃天地玄", u"玄黃天地玄黃玄黃");
  const CHitList hits = Find(kWordMarkedType, source, u"玄黃");
  EXPECT_EQ(hits, (CHitList{{0, 0, 2}, {1, 4, 1}}));
  // What the marks show is exactly the list.
  EXPECT_EQ(FitHitsToText(source.text.view(), hits), hits);
  EXPECT_EQ(WrapHitsWithIds(source.text.view(), hits),
            u"<orvi.emphersize id='0'>玄黃</orvi.emphersize>天地<orvi.emphersize id='1'>玄</orvi.emphersize>");
}

TEST(ChapterHits, ADamagedTermTableFindsNothing) {
  CChapterSource source = WithTermTable(kMilestoneMarkup, kMilestoneMarkup);
  source.termTable->data[0] ^= 1;
  EXPECT_EQ(Find(kWordMarkedType, source, u"玄黃"), CHitList{});
}

TEST(ChapterHits, StoredConvertedTextEntryNames) {
  EXPECT_EQ(ConvertedTextEntry(u"C", false, u"玄"), u"C:sr");
  EXPECT_EQ(ConvertedTextEntry(u"C", false, u"玄≮np=1≯"), u"C:sr_np");
  EXPECT_EQ(ConvertedTextEntry(u"C", true, u"玄"), u"C:s_sr");
  EXPECT_EQ(ConvertedTextEntry(u"C", true, u"玄≮np=1≯"), u"C:s_sr_np");
}

TEST(ChapterHits, MarkConvertedTextMarksTheConvertedText) {
  EXPECT_EQ(MarkConvertedText(ChapterMarking::kConverterF, kBigMarkup, u"玄黃"),
            u"<p ><big>天地<orvi.emphersize id='0'>玄黃</orvi.emphersize></big></p>");
  EXPECT_EQ(MarkConvertedText(ChapterMarking::kConverterE, kBigMarkup, u"玄黃"),
            u"<p><big>天地<orvi.emphersize id='0'>玄黃</orvi.emphersize></big></p>");
  EXPECT_EQ(MarkConvertedText(ChapterMarking::kTermTable, kBigMarkup, u"玄黃"), CString());
}

}  // namespace
