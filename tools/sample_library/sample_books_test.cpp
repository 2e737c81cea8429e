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
  constexpr std::u16string_view kClosing = u"，。、；：？！”’》）…";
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

}  // namespace
