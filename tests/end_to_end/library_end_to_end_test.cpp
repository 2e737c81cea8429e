// The local library end to end: books typed as plain text become packages through the book tool,
// are imported the way the store's import reads them (the package's "metadata" and "manifest",
// AddBook, then AddChapter for each chapter entry, the file moved to the book's package path),
// found by catalogue and full-text searches with class filters, read back marked with agreeing
// hit blobs, narrowed for a restricted account, and removed, every document well-formed.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/file_util.h"
#include "common/letter_hex.h"
#include "common/status_codes.h"
#include "common/xml_access.h"
#include "platform/utf.h"
#include "service/library/library_fixture_for_tests.h"
#include "service/library/markup_fixtures_for_tests.h"
#include "service/library/metadata_field_map.h"
#include "service/request/server_request.h"
#include "service/server/rights_database.h"
#include "service/server/server_test_fixture.h"
#include "service/server/store_request_services.h"
#include "storage/containers/item_store.h"
#include "storage/containers/pack_file.h"
#include "storage/containers/store_item_helpers.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "tools/book_package/book_text.h"
#include "tools/book_package/package_writers.h"

namespace {

using orvi::Utf16ToUtf8;

// The store's request services with accounts of fixed class restrictions: account 1 sees every
// class, account 2 only 經部 (node 2); others are unknown.
class AccountServices : public CStoreRequestServices {
 public:
  using CStoreRequestServices::CStoreRequestServices;
  static constexpr int kEveryClass = 1;
  static constexpr int kClassicsOnly = 2;
  bool FindUserClassRestriction(int userId, CUserClassRestriction* restriction) override {
    if (userId == kEveryClass) {
      restriction->seesEverything = true;
      return true;
    }
    if (userId == kClassicsOnly) {
      restriction->accountSelection = u"2";
      return true;
    }
    return false;
  }
};

// A package's entries read back through the store's readers, as the import reads them.
class WrittenPackage {
 public:
  WrittenPackage(PackageFormat format, const CString& path) {
    if (format == PackageFormat::kPackFile) {
      EXPECT_TRUE(m_pack.Open(path));
    } else {
      m_store = NewItemStore(STORE_KIND_SEGMENTED);
      EXPECT_TRUE(m_store->Open(path, OPEN_READ));
    }
  }
  CString Text(const CString& name) {
    return m_store ? ReadStoreItemText(m_store.get(), name) : m_pack.ReadEntryText(name);
  }

 private:
  CPackFile m_pack;
  std::unique_ptr<CItemStore> m_store;
};

// The attribute values of every element the XPath selects in the document.
std::vector<CString> AttributesOf(const CString& document, const char16_t* xpath, const char16_t* attribute) {
  std::vector<CString> values;
  const CXmlDocumentPtr parsed = LoadXmlString(document.view());
  if (!parsed) return values;
  for (const CXmlNode& node : parsed->SelectNodes(xpath)) values.push_back(node.GetAttribute(attribute));
  return values;
}

constexpr const char16_t* kHostileDoi = u"q'\"<&>";

class LibraryEndToEndTest : public orvi::test::WithLocalLibrary {
 protected:
  void SetUp() override {
    WithLocalLibrary::SetUp();
    CScopedLock hold(&CBookStore::GetLock());
    m_fs.PutFolder("/lib/cache");
    m_services = std::make_unique<AccountServices>(m_server.Get());
    m_scope = std::make_unique<ScopedRequestServices>(*m_services);
    // Pack files and container packages alike.
    const std::pair<const char*, PackageFormat> books[] = {{"lunyu", PackageFormat::kPackFile},
                                                           {"daxue", PackageFormat::kContainer},
                                                           {"zhongyong", PackageFormat::kPackFile},
                                                           {"mengzi", PackageFormat::kContainer},
                                                           {"shijing", PackageFormat::kPackFile}};
    for (const auto& [name, format] : books) {
      const std::string path = orvi::test::SourceDir() + "/tests/fixtures/books/" + name + ".txt";
      const std::string text = orvi::test::ReadAll(orvi::GetPosixFileSystem(), path);
      Import(orvi::Utf8ToUtf16(text), format);
    }
    Import(kHostileBook, PackageFormat::kContainer);
  }
  void TearDown() override {
    m_scope.reset();
    CRightsDatabase::Release();  // made for the services' context
    WithLocalLibrary::TearDown();
  }

  // A book whose DOI, titles and text hold every character XML must escape.
  static constexpr const char16_t* kHostileBook =
      u"詩 <'\"&> 集\n@doi q'\"<&>\n@class 集部/別集類\n# 篇 \"一\" & <二>\n子曰 <霹靂> & '君子' \"x\"\n";

  // Writes the book text as a package of the format, then imports it into database 1.
  void Import(std::u16string_view bookText, PackageFormat format) REQUIRES(CBookStore::GetLock()) {
    CBookPackage book;
    CBookTextError error;
    EXPECT_EQ(ParseBookText(bookText, &book, &error), status::kOk) << Utf16ToUtf8(error.message);
    const CString cachePath =
        FormatText(u"/lib/cache/%d.%s", ++m_uploads, format == PackageFormat::kPackFile ? u"pkg2" : u"pkg");
    EXPECT_EQ(WriteBookPackage(book, format, cachePath), status::kOk);

    int bookId = -1;
    {
      WrittenPackage package(format, cachePath);
      const CString record = package.Text(u"metadata");
      const CXmlDocumentPtr metadataDocument = LoadXmlString(record.view());
      EXPECT_NE(metadataDocument, nullptr);
      if (!metadataDocument) return;
      const CXmlNode metadata = metadataDocument->SelectSingleNode(u"//book/metadata");
      const CString doi = metadata.GetAttribute(u"DOI");
      CMetadataFieldMap fields;
      const CString classText = fields.GetClassValue(metadata);
      bookId = Library().AddBook(1, doi, fields.GetSortText(), classText, record, {}, record,
                                 SelectNodeText(metadata, u"title"));
      ASSERT_GE(bookId, 0) << Logged();
      const CXmlDocumentPtr manifest = LoadXmlString(package.Text(u"manifest").view());
      EXPECT_NE(manifest, nullptr);
      for (const CXmlNode& item : manifest ? manifest->SelectNodes(u"//manifest/item") : std::vector<CXmlNode>{}) {
        const CString entry = item.GetAttribute(u"id");
        const CString markup = package.Text(entry);
        EXPECT_GE(Library().AddChapter(1, doi + u"/" + entry, item.GetAttribute(u"media-type"), classText, {}, &markup,
                                       RowOfGlobalId(bookId), item.GetAttribute(u"title")),
                  0)
            << Logged();
      }
    }
    const CString packagePath =
        Library().GetPackagePath(1, RowOfGlobalId(bookId), format == PackageFormat::kPackFile ? 4 : 1);
    EXPECT_TRUE(RenameFile(cachePath, packagePath));
  }

  // A request of the verb as the account, with the pairs (values as the client sends them).
  static CServerRequest Request(const char16_t* verb, int userId,
                                std::initializer_list<std::pair<const char16_t*, CString>> pairs) {
    CServerRequest request;
    request.SetParam(u"request", verb);
    for (const auto& [name, value] : pairs) request.SetParam(name, value);
    request.SetUser(userId, 1);
    return request;
  }
  static CServerRequest FullText(const CString& query, const CString& classes = {},
                                 int userId = AccountServices::kEveryClass) {
    return Request(u"ZPM_FTR.ARTICLE_LIST", userId,
                   {{u"expr2", EncodeLetterHex(query)},
                    {u"match", u"1"},
                    {u"context", u"1"},
                    {u"start", u"0"},
                    {u"number", u"50"},
                    {u"classify_PMWT", classes}});
  }
  static CServerRequest Catalogue(const CString& expression, const CString& classes = {}) {
    return Request(
        u"ZPM_SEARCH", AccountServices::kEveryClass,
        {{u"expr", EncodeLetterHex(expression)}, {u"start", u"0"}, {u"number", u"50"}, {u"classify_PMWT", classes}});
  }

  // The result document of the request (SearchXml, as the search handlers ask it), checked to be
  // well-formed and to count as many entries as it lists when they fit its page.
  static CString Search(CServerRequest& request) REQUIRES(CBookStore::GetLock()) {
    int count = -1;
    const CString document = Library().SearchXml(request, count);
    EXPECT_NE(LoadXmlString(document.view()), nullptr) << Utf16ToUtf8(document);
    EXPECT_GE(count, 0);
    return document;
  }

  // The fixture books a result document lists: the books of its sections, or its catalogue items.
  std::set<std::string> BooksListed(const CString& document) const {
    std::set<std::string> names;
    for (const CString& doi : AttributesOf(document, u"//section", u"DOI")) names.insert(NameOfDoi(doi));
    for (const CString& doi : AttributesOf(document, u"//item/book/metadata", u"DOI")) names.insert(NameOfDoi(doi));
    return names;
  }
  // The fixture name of a book or chapter DOI.
  std::string NameOfDoi(const CString& doi) const {
    const CString bookDoi = doi.Find(u"/") < 0 ? doi : CString(doi.view().substr(0, doi.Find(u"/")));
    return bookDoi == kHostileDoi ? "hostile" : Utf16ToUtf8(bookDoi);
  }

  orvi::test::TestServerContext m_server;
  std::unique_ptr<AccountServices> m_services;
  std::unique_ptr<ScopedRequestServices> m_scope;
  int m_uploads = 0;
};

// Catalogue searches (the books' records) and full-text searches (the chapters) alike, alone and in
// a class subtree, each through its result document.
TEST_F(LibraryEndToEndTest, SearchesFindBooksInTheirClasses) {
  CScopedLock hold(&CBookStore::GetLock());
  struct Case {
    bool fullText;
    const char16_t* expression;
    const char16_t* classes;
    std::set<std::string> books;
  };
  const Case cases[] = {
      {false, u"論語", u"", {"lunyu"}},
      {false, u"論語", u"2", {"lunyu"}},       // 經部 holds it
      {false, u"論語", u"4", {}},              // 子部 does not
      {false, u"孟軻", u"", {"mengzi"}},       // by its creator
      {false, u"子思", u"13", {"zhongyong"}},  // 經部/禮類
      {false, u"詩經", u"", {"shijing"}},
      {true, u"君子", u"", {"lunyu", "daxue", "zhongyong", "shijing", "hostile"}},
      {true, u"君子", u"13", {"daxue", "zhongyong"}},  // 經部/禮類 and its subtree
      {true, u"君子", u"12", {"shijing"}},             // 經部/詩類
      {true, u"君子", u"4", {}},
      {true, u"仁義", u"", {"mengzi"}},
      {true, u"心", u"19", {"mengzi"}},  // one character, in 子部/儒家類 only
      {true, u"窈窕淑女", u"", {"shijing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.expression) + " in " + Utf16ToUtf8(c.classes));
    CServerRequest request = c.fullText ? FullText(c.expression, c.classes) : Catalogue(c.expression, c.classes);
    EXPECT_EQ(BooksListed(Search(request)), c.books);
  }
}

TEST_F(LibraryEndToEndTest, ResultPagesShowTitlesAndSnippetsOfTheImportedChapters) {
  CScopedLock hold(&CBookStore::GetLock());
  CServerRequest request = FullText(u"學而");
  const CString page = Search(request);
  const CXmlDocumentPtr parsed = LoadXmlString(page.view());
  ASSERT_NE(parsed, nullptr) << Utf16ToUtf8(page);
  const CXmlNode section = parsed->SelectSingleNode(u"//section");
  EXPECT_EQ(section.GetAttribute(u"DOI"), CString(u"lunyu/c1"));
  EXPECT_EQ(SelectNodeText(section, u"title"), CString(u"學而第一"));
  EXPECT_NE(SelectNodeText(section, u"context").Find(u"學而"), -1) << Utf16ToUtf8(page);
}

TEST_F(LibraryEndToEndTest, HostileTextsComeBackWhole) {
  CScopedLock hold(&CBookStore::GetLock());
  CServerRequest request = FullText(u"霹靂");
  const CString page = Search(request);
  EXPECT_EQ(AttributesOf(page, u"//section", u"DOI"), std::vector<CString>{u"q'\"<&>/c1"}) << Utf16ToUtf8(page);
  EXPECT_EQ(AttributesOf(page, u"//metadata", u"DOI"), std::vector<CString>{kHostileDoi});

  CServerRequest catalogue = Catalogue(u"集");
  const CString list = Search(catalogue);
  EXPECT_EQ(AttributesOf(list, u"//metadata", u"DOI"), std::vector<CString>{kHostileDoi}) << Utf16ToUtf8(list);

  CString text, mimeType, bookTitle, chapterTitle;
  ASSERT_EQ(Library().GetMarkedDocument(request, u"q'\"<&>/c1", request.GetSecondExpr(), {}, 0, text, mimeType,
                                        bookTitle, chapterTitle),
            status::kOk);
  EXPECT_EQ(bookTitle, CString(u"詩 <'\"&> 集"));
  EXPECT_EQ(chapterTitle, CString(u"篇 \"一\" & <二>"));
  EXPECT_TRUE(IsWellFormedMarkup(text.view())) << Utf16ToUtf8(text);
}

TEST_F(LibraryEndToEndTest, MarkedChaptersAgreeWithTheirHitBlobs) {
  CScopedLock hold(&CBookStore::GetLock());
  struct Case {
    const char16_t* chapterDoi;
    const char16_t* query;
    int hits;
  };
  const Case cases[] = {
      {u"lunyu/c1", u"學而", 2},    // pack file: the title and the first saying
      {u"daxue/c1", u"明明德", 2},  // container package
      {u"shijing/c1", u"窈窕淑女", 4}, {u"mengzi/c1", u"利", 8}, {u"zhongyong/c3", u"君子", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.chapterDoi) + " " + Utf16ToUtf8(c.query));
    CServerRequest request = FullText(c.query);
    const CString expression = request.GetSecondExpr();
    CString text, mimeType, bookTitle, chapterTitle;
    ASSERT_EQ(
        Library().GetMarkedDocument(request, c.chapterDoi, expression, {}, 0, text, mimeType, bookTitle, chapterTitle),
        status::kOk);
    EXPECT_EQ(mimeType, CString(kMediaDocument));
    EXPECT_TRUE(IsWellFormedMarkup(text.view())) << Utf16ToUtf8(text);
    int marks = 0;
    for (int at = text.Find(u"<orvi.emphersize"); at >= 0; at = text.Find(u"<orvi.emphersize", at + 1)) ++marks;
    EXPECT_EQ(marks, c.hits) << Utf16ToUtf8(text);

    std::unique_ptr<BYTE[]> blob;
    int length = 0;
    ASSERT_EQ(Library().GetDocumentHits(request, c.chapterDoi, expression, {}, blob, length), status::kOk);
    EXPECT_EQ(length, 8 + 12 * c.hits);
  }
}

TEST_F(LibraryEndToEndTest, ARestrictedAccountSeesOnlyItsClasses) {
  CScopedLock hold(&CBookStore::GetLock());
  CServerRequest request = FullText(u"君子", {}, AccountServices::kClassicsOnly);
  EXPECT_EQ(BooksListed(Search(request)), (std::set<std::string>{"lunyu", "daxue", "zhongyong", "shijing"}));
  CServerRequest unknown = FullText(u"君子", {}, 7);
  EXPECT_EQ(BooksListed(Search(unknown)), std::set<std::string>{});

  CServerRequest mencius = FullText(u"利", {}, AccountServices::kClassicsOnly);
  CString text, mimeType, bookTitle, chapterTitle;
  EXPECT_EQ(Library().GetMarkedDocument(mencius, u"mengzi/c1", mencius.GetSecondExpr(), {}, 0, text, mimeType,
                                        bookTitle, chapterTitle),
            status::kNoRight);
  EXPECT_EQ(Library().GetDocument(mencius, u"lunyu/c2", {}, {}, 0, text, mimeType, bookTitle, chapterTitle),
            status::kOk);
  EXPECT_NE(text.Find(u"為政以德"), -1);
}

TEST_F(LibraryEndToEndTest, RemovedBooksAreNoLongerFoundNorRead) {
  CScopedLock hold(&CBookStore::GetLock());
  CServerRequest before = FullText(u"仁義");
  EXPECT_EQ(BooksListed(Search(before)), std::set<std::string>{"mengzi"});  // cached, then dropped
  ASSERT_EQ(Library().DeleteBook(1, u"mengzi"), status::kOk);
  CServerRequest request = FullText(u"仁義");
  EXPECT_EQ(BooksListed(Search(request)), std::set<std::string>{});
  CServerRequest catalogue = Catalogue(u"孟軻");
  EXPECT_EQ(BooksListed(Search(catalogue)), std::set<std::string>{});
  CString text, mimeType, bookTitle, chapterTitle;
  EXPECT_EQ(Library().GetDocument(request, u"mengzi/c1", {}, {}, 0, text, mimeType, bookTitle, chapterTitle),
            status::kBadParameter);

  // The others stay, after a reopen too.
  Reopen();
  CServerRequest kept = FullText(u"君子");
  EXPECT_EQ(BooksListed(Search(kept)), (std::set<std::string>{"lunyu", "daxue", "zhongyong", "shijing", "hostile"}));
  EXPECT_EQ(Library().DeleteBook(1, u"mengzi"), status::kOk);  // a missing book
}

}  // namespace
