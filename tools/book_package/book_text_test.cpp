/*
 * Runs the book text parser over in-memory strings, over a path that does not exist and over the
 * books kept in the source tree. Expected markup and records are built with MakeChapterMarkup and
 * MakeBookMetadataXml, so the tests pin how a text is cut up rather than how the XML looks.
 * Refused texts are judged by status, line number and an untouched output book. The last test goes
 * further, from a parsed book's record through the field map to a node of the classification
 * scheme.
 */
#include "tools/book_package/book_text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/status_codes.h"
#include "common/xml_access.h"
#include "platform/utf.h"
#include "service/library/markup_fixtures_for_tests.h"
#include "service/library/metadata_field_map.h"
#include "storage/tables/classify_scheme_fixture_for_tests.h"

namespace {

using orvi::Utf16ToUtf8;

TEST(BookTextTest, TitleFieldsChaptersAndParagraphs) {
  // One text gathers the forms the parser must tolerate: a byte-order mark, blanks around the
  // title and values, CRLF and LF endings, blank lines, a tab before a paragraph, and a heading
  // with no space after its hash.
  const std::u16string text =
      u"\uFEFF  詩經 \r\n@doi shijing\r\n@class  經部/詩類 \n@type __OKB.TEXT\n\n# 關雎\n關關雎鳩，在河之洲。\n\n"
      u"\t窈窕淑女，君子好逑。\n#桃夭\n# 空 \n";
  CBookPackage book;
  CBookTextError error;
  ASSERT_EQ(ParseBookText(text, &book, &error), status::kOk) << Utf16ToUtf8(error.message);
  EXPECT_EQ(book.doi, CString(u"shijing"));
  EXPECT_EQ(book.packageType, CString(u"__OKB.TEXT"));
  // Fields the text leaves out must reach the record as empty strings.
  EXPECT_EQ(book.metadataXml, MakeBookMetadataXml({u"shijing", u"詩經", u"", u"經部/詩類", u""}));
  ASSERT_EQ(book.chapters.size(), 3u);
  EXPECT_EQ(book.chapters[0].entryName, CString(u"c1"));
  EXPECT_EQ(book.chapters[0].mediaType, CString(kMediaDocument));
  EXPECT_EQ(book.chapters[0].markup, MakeChapterMarkup(u"關雎", {u"關關雎鳩，在河之洲。", u"窈窕淑女，君子好逑。"}));
  EXPECT_EQ(book.chapters[1].title, CString(u"桃夭"));
  EXPECT_EQ(book.chapters[2].entryName, CString(u"c3"));
  // A heading with nothing below it is still a chapter, with an empty paragraph list.
  EXPECT_EQ(book.chapters[2].markup, MakeChapterMarkup(u"空", {}));
}

TEST(BookTextTest, RefusedTextsNameTheirLine) {
  struct Case {
    const char* name;
    const char16_t* text;
    int line;
  };
  const Case cases[] = {
      {"empty", u"", 0},
      {"no DOI", u"T\n# c\np", 0},
      {"no chapter", u"T\n@doi d\n", 0},
      {"text before a heading", u"T\n@doi d\nstray\n# c", 3},
      {"unknown field", u"T\n\n@isbn 1\n", 3},
      {"field twice", u"T\n@doi a\n@doi b\n", 3},
      {"field without value", u"T\n@creator \n", 2},
      {"heading without title", u"T\n@doi d\n#  \n", 3},
      {"DOI with a slash", u"T\n@doi a/b\n# c\n", 0},
      {"DOI with a colon", u"T\n@doi a:s\n# c\n", 0},
      {"DOI with a hash", u"T\n@doi a#1\n# c\n", 0},
  };
  for (const Case& c : cases) {
    CBookPackage book;
    // A value set beforehand shows whether a refusal touches the book.
    book.doi = u"kept";
    CBookTextError error;
    EXPECT_EQ(ParseBookText(c.text, &book, &error), status::kBadParameter) << c.name;
    EXPECT_EQ(error.line, c.line) << c.name;
    EXPECT_FALSE(error.message.IsEmpty()) << c.name;
    EXPECT_EQ(book.doi, CString(u"kept")) << c.name;
  }
}

TEST(BookTextTest, AnUnreadableFileIsReported) {
  CBookPackage book;
  CBookTextError error;
  EXPECT_EQ(LoadBookTextFile(u"/no/such/book.txt", &book, &error), status::kFileNotFound);
  EXPECT_EQ(error.line, 0);
}

// The committed public-domain books: each parses, its chapters are well-formed markup, and its
// class is a class of the scheme fixture, not the unclassified one.
TEST(BookTextTest, FixtureBooksParseAndCarryKnownClasses) {
  using orvi::test::SourceDir;
  // The scheme is loaded from an in-memory file and the books from the source tree, so the
  // in-memory file system lives only in the inner block.
  CClassifyScheme scheme;
  {
    orvi::test::FaultFileSystem fs;
    orvi::ScopedFileSystem scope(fs);
    fs.PutFile("/c_pmwt.xml", orvi::test::PmwtFixtureBytes());
    ASSERT_TRUE(scheme.Load(u"/c_pmwt.xml", u"PMWT"));
  }
  const char* const files[] = {"lunyu", "daxue", "zhongyong", "mengzi", "shijing"};
  for (const char* file : files) {
    const std::string path = SourceDir() + "/tests/fixtures/books/" + file + ".txt";
    CBookPackage book;
    CBookTextError error;
    ASSERT_EQ(LoadBookTextFile(CString::FromUtf8(path), &book, &error), status::kOk)
        << file << ":" << error.line << ": " << Utf16ToUtf8(error.message);
    EXPECT_EQ(book.doi, CString::FromUtf8(file));
    EXPECT_GE(book.chapters.size(), 3u) << file;
    for (const CBookChapter& chapter : book.chapters) {
      EXPECT_TRUE(IsWellFormedMarkup(chapter.markup.view())) << file << " " << Utf16ToUtf8(chapter.title);
    }
    const CXmlDocumentPtr record = LoadXmlString(book.metadataXml.view());
    ASSERT_NE(record, nullptr) << file;
    CMetadataFieldMap map;
    const CString classPath = map.GetClassValue(record->SelectSingleNode(u"//book/metadata"));
    const int32_t node = scheme.FindNodeByPath(classPath.view());
    EXPECT_NE(node, kNoClassifyNode) << file;
    // Finding a node is not enough, since the unclassified class has a node id too.
    EXPECT_NE(node, scheme.GetUnclassifiedId()) << file;
  }
}

}  // namespace
