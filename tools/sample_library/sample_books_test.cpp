// The sample books' vertical pages, read from the committed excerpt of chinese-poetry
// (tests/fixtures/chinese_poetry/): columns break where a printed page breaks them.
#include "tools/sample_library/sample_books.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/code_points.h"
#include "common/status_codes.h"
#include "common/xml_access.h"
#include "platform/byte_order.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/test_paths.h"

namespace {

// The column texts of every page of the book, in page order.
std::vector<CString> Columns(const CBookPackage& book) {
  std::vector<CString> columns;
  for (const CBookResource& resource : book.resources) {
    if (resource.name.Find(u":p") < 0) continue;
    const CString xml(orvi::LoadUtf16LE(resource.bytes.data() + 2, (resource.bytes.size() - 2) / 2));
    const CXmlDocumentPtr page = LoadXmlString(xml.view());
    EXPECT_NE(page, nullptr) << resource.name.ToUtf8();
    if (!page) continue;
    for (const CXmlNode& segment : page->SelectNodes(u"//row/segment")) columns.push_back(segment.GetText());
  }
  return columns;
}

TEST(SampleBooksTest, ColumnsKeepMarksWithTheirCharactersAndFillEvenly) {
  const CString package = CString::FromUtf8(orvi::test::SourceDir() + "/tests/fixtures/chinese_poetry/");
  constexpr std::u16string_view kClosing = u"，。、；：？！”’》）)…";
  constexpr std::u16string_view kOpening = u"“‘《（";
  for (const CSampleBook& sample : SampleBooks()) {
    CBookPackage book;
    CString problem;
    ASSERT_EQ(ReadSampleBook(package, sample, &book, &problem), status::kOk) << problem.ToUtf8();
    const std::vector<CString> columns = Columns(book);
    ASSERT_FALSE(columns.empty());
    for (const CString& column : columns) {
      ASSERT_FALSE(column.IsEmpty());
      EXPECT_EQ(kClosing.find(column[0]), std::u16string_view::npos) << column.ToUtf8();
      EXPECT_EQ(kOpening.find(column.view().back()), std::u16string_view::npos) << column.ToUtf8();
    }
    if (sample.doi == std::u16string_view(u"shijing")) {
      // 关雎: its title, then five lines of twenty characters, each in two columns of ten.
      std::vector<int> lengths;
      for (size_t i = 0; i < 11; ++i) lengths.push_back(CountCodePoints(columns[i].view()));
      EXPECT_EQ(lengths, (std::vector<int>{2, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}));
    }
  }
}

// The package splits a poem's note over three strings, the last a closing bracket alone: it
// ends the column before it instead of standing in a column of its own.
class SampleBooksSplitNoteTest : public orvi::test::WithFaultFileSystem {};

TEST_F(SampleBooksSplitNoteTest, AClosingBracketAloneStaysWithTheTextBeforeIt) {
  m_fs.PutFile("/package/dist/mengxue/tangshisanbaishou.json", R"json({"title": "唐詩三百首", "content": [
      {"type": "七言絕句", "content": [{"chapter": "夜上受降城聞笛", "author": "李益", "paragraphs": [
          "回樂烽前沙似雪，受降城外月如霜。(回樂", "一作：回樂", "）", "不知何處吹蘆管，一夜徵人盡望鄉。"]},
        {"chapter": "詠懷古蹟·其三", "author": "杜甫", "paragraphs": [
          "畫圖省識春風面，環佩空歸夜月魂。(夜月 一作：月夜 環", "一作：環", ")", "千載琵琶作胡語。"]}]}]})json");
  CBookPackage book;
  CString problem;
  ASSERT_EQ(ReadSampleBook(u"/package/", SampleBooks()[2], &book, &problem), status::kOk) << problem.ToUtf8();
  EXPECT_EQ(Columns(book),
            (std::vector<CString>{u"夜上受降城聞笛", u"李益", u"回樂烽前沙似雪，受降", u"城外月如霜。(回樂",
                                  u"一作：回樂）", u"不知何處吹蘆管，一夜徵人盡望鄉。", u"詠懷古蹟·其三", u"杜甫",
                                  u"畫圖省識春風面，環佩空歸夜月", u"魂。(夜月 一作：月夜 環", u"一作：環)",
                                  u"千載琵琶作胡語。"}));
}

}  // namespace
