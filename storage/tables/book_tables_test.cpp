// The book store's two tables end to end: their schemas, the streams and files a new book
// database gets, and a cycle of books and chapters through delete, ranks, flush and reopen,
// with lookups, full-text searches and class filters and counts over the real-shaped scheme.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/xml_access.h"
#include "service/library/book_table_schemas.h"
#include "storage/tables/classify_scheme_fixture_for_tests.h"
#include "storage/tables/classify_scheme_registry.h"
#include "storage/tables/database_fixture_for_tests.h"

namespace orvi::test {
namespace {

// DatabaseFiles cuts this prefix off, so the expected names below are relative to it.
constexpr const char* kDatabaseFolder = "/db/";         // of WithDatabase::kPath
constexpr const char* kSchemeFile = "/lib/c_pmwt.xml";  // the store's base folder

// Ids of the real-shaped scheme (c_pmwt_library.xml).
constexpr int32_t kHistory = 3;       // 史部
constexpr int32_t kOfficial = 16;     // 史部/正史類
constexpr int32_t kChanges = 10;      // 經部/易類
constexpr int32_t kDocuments = 11;    // 經部/書類
constexpr int32_t kMilitary = 20;     // 子部/兵家類
constexpr int32_t kCollections = 26;  // 集部/別集類
// The highest id in the scheme file before a test adds a class; the class that book 4 brings is
// expected to get the next one, 39.
constexpr int32_t kHighest = 38;

// One row of the content table. The two texts go into the columns index and index_np, so that the
// same words can be searched with and without their punctuation.
struct Chapter {
  const char16_t* index;    // with punctuation
  const char16_t* indexNp;  // the same without
};

// One row of the metadata table and, through chapters, its rows in content. AddBook gives each
// chapter the book's class path and title, and its DOI with the chapter's number behind it.
struct Book {
  const char16_t* doi;
  const char16_t* classPath;
  const char16_t* pxzd;
  const char16_t* index;  // catalogue XML
  const char16_t* title;
  std::vector<Chapter> chapters;
};

// Book 2 is deleted with its chapters; book 4 names a class the scheme lacks, whose name holds
// characters that XML must escape (the path turns ' and " into U+2019 and U+201D).
const Book kBooks[] = {
    {u"10.9999/ZY",
     u"經部/易類",
     u"yi",
     u"<title>周易</title><author>王弼</author>",
     u"周易",
     {{u"元亨利貞，乾卦。", u"元亨利貞乾卦"}, {u"潛龍勿用，見龍在田。", u"潛龍勿用見龍在田"}}},
    {u"10.9999/SJ",
     u"四庫全書/史部/正史類",
     u"shi",
     u"<title>史記</title><author>司馬遷</author>",
     u"史記",
     {{u"太史公曰，余述歷黃帝以來。", u"太史公曰余述歷黃帝以來"}, {u"龍且，項羽之將。", u"龍且項羽之將"}}},
    {u"10.9999/SZ",
     u"子部/兵家類",
     u"sun",
     u"<title>孫子</title><author>孫武</author>",
     u"孫子",
     {{u"兵者，國之大事。", u"兵者國之大事"}, {u"知己知彼，百戰不殆。", u"知己知彼百戰不殆"}}},
    {u"10.9999/HS",
     u"史部\\正史類",
     u"han",
     u"<title>漢書</title><author>班固</author>",
     u"漢書",
     {{u"高祖，沛豐邑中陽里人。", u"高祖沛豐邑中陽里人"}, {u"龍見於蘭陵。", u"龍見於蘭陵"}}},
    {u"10.9999/WL",
     u"集部/別集類/王&<李>'s \"集\"",
     u"wang",
     u"<title>王李文集</title><author>王李</author>",
     u"王李文集",
     {{u"文章，經國之大業。", u"文章經國之大業"}}},
};
// Serves as position in kBooks, as row in metadata and as metadataID alike: the books are added in
// order to an empty table, where both numbers start at 0.
constexpr int kDeletedBook = 2;
// Added in a later session, as book (and row) 5.
const Book kLaterBook = {u"10.9999/LY",          u"經部/書類", u"lun",
                         u"<title>論語</title>", u"論語",      {{u"子曰，學而時習之。", u"子曰學而時習之"}}};
// The last part of book 4's class path as the scheme keeps it; both straight double quotes become
// U+201D, the opening one too.
constexpr const char16_t* kAwkwardClass = u"王&<李>\u2019s \u201D集\u201D";

// The files of a book database whose full-text columns each have one segment: a container
// beside the store and its postings file.
const std::set<std::string> kBookDatabaseFiles = {
    "dbBook1.storage",
    "dbBook1_metadata_index_001.data",
    "dbBook1_metadata_index_001.idx",
    "dbBook1_content_index_001.data",
    "dbBook1_content_index_001.idx",
    "dbBook1_content_index_np_001.data",
    "dbBook1_content_index_np_001.idx",
};

// A plain vector, which the expected row lists can be compared with directly.
std::vector<int32_t> Rows(const CIntArray& rows) { return std::vector<int32_t>(rows.begin(), rows.end()); }
CIntArray Nodes(const std::vector<int32_t>& ids) { return CIntArray(ids); }

// Each node's name and number in a count document.
std::map<CString, CString> Numbers(const CString& document) {
  std::map<CString, CString> numbers;
  const CXmlDocumentPtr parsed = LoadXmlString(document.view());
  // EXPECT and an early return stand here because gtest's ASSERT macros need a function that
  // returns void.
  EXPECT_TRUE(parsed) << document.ToUtf8();
  if (!parsed) return numbers;
  // The path takes items at any depth, so the class tree becomes one flat map. A name that occurs
  // twice would keep only its last number, hence the expected documents rely on distinct names.
  for (const CXmlNode& item : parsed->SelectNodes(u"/data//item")) {
    numbers[item.GetAttribute(u"name")] = item.GetAttribute(u"number");
  }
  return numbers;
}

// Gives each test a scheme file of its own and a registry loaded from it. The helpers fill a
// database with the books above, remove one again and list the files that result.
class BookTables : public WithDatabase {
 protected:
  void SetUp() override {
    WithDatabase::SetUp();
    // The file has to be in place before LoadSchemes reads its folder. A fatal failure in there
    // keeps gtest from running the test's body.
    m_fs.PutFile(kSchemeFile, PmwtFixtureBytes());
    LoadSchemes();
  }
  void TearDown() override {
    // The registry outlives a single test, so without the release a class added by one test could
    // still be there in the next.
    CClassifySchemeRegistry::ReleaseInstance();
    WithDatabase::TearDown();
  }

  // The registry afresh from the scheme file, as the store loads it at start.
  void LoadSchemes() {
    // Dropping the old registry first means that whatever the scheme holds afterwards came from
    // the file and not from memory.
    CClassifySchemeRegistry::ReleaseInstance();
    ASSERT_TRUE(CClassifySchemeRegistry::GetInstance()->LoadDefaultSchemes(u"/lib"));
    ASSERT_NE(Scheme(), nullptr);
  }
  // Looked up at each call, since a pointer kept over LoadSchemes would belong to the released
  // registry.
  static CClassifyScheme* Scheme() { return CClassifySchemeRegistry::GetInstance()->FindScheme(u"PMWT"); }

  // Makes the book database with its two tables and opens it as *db.
  void CreateBookDatabase(CStoreDatabase* db) {
    CreateAndOpen(db);
    ASSERT_EQ(db->CreateTable(u"metadata", kBookMetadataSchema), 1) << Logged();
    ASSERT_EQ(db->CreateTable(u"content", kBookContentSchema), 1) << Logged();
  }

  // Adds the book's row and its chapters' rows, the chapters naming the book's metadataID.
  void AddBook(CStoreDatabase* db, const Book& book) {
    // The book goes in before its chapters, because they carry the metadataID that the table gives
    // its row.
    CStoreTable* metadata = db->FindTable(u"metadata");
    CStoreTable* content = db->FindTable(u"content");
    std::unique_ptr<CStoreRecord> record = metadata->NewRecord();
    ASSERT_EQ(record->SetField(u"DOI", Text(book.doi)), 1);
    ASSERT_EQ(record->SetField(u"classify_PMWT", Text(book.classPath)), 1);
    ASSERT_EQ(record->SetField(u"PXZD", Text(book.pxzd)), 1);
    // A placeholder until WriteRanks fills the column with the book's place in PXZD order.
    ASSERT_EQ(record->SetField(u"SortData", CVariant::UI4(0)), 1);
    ASSERT_EQ(record->SetField(u"data", Text(u"<book/>")), 1);
    ASSERT_EQ(record->SetField(u"index", Text(book.index)), 1);
    ASSERT_EQ(record->SetField(u"title", Text(book.title)), 1);
    const int bookRow = metadata->AddRecord(*record, metadata->GetAutoIndex());
    ASSERT_GE(bookRow, 0) << Logged();
    // metadataID is an identity column that the record leaves unset, so its value is read back
    // from the new row.
    const int32_t metadataId = metadata->GetValueByName(u"metadataID", bookRow).GetI4();
    for (size_t c = 0; c < book.chapters.size(); ++c) {
      std::unique_ptr<CStoreRecord> chapter = content->NewRecord();
      // The chapter's number from 0 is appended to keep the DOI distinct: the second chapter of
      // 10.9999/HS becomes 10.9999/HS.1.
      ASSERT_EQ(chapter->SetField(u"DOI", CVariant::Bstr(CString(book.doi) + FormatText(u".%d", static_cast<int>(c)))),
                1);
      // The class is repeated on the chapter, which lets content filter and count its own rows by
      // class without a look at metadata.
      ASSERT_EQ(chapter->SetField(u"classify_PMWT", Text(book.classPath)), 1);
      ASSERT_EQ(chapter->SetField(u"mime", Text(u"text/html")), 1);
      ASSERT_EQ(chapter->SetField(u"position", Text(u"1")), 1);
      ASSERT_EQ(chapter->SetField(u"title", Text(book.title)), 1);
      ASSERT_EQ(chapter->SetField(u"chapter", Text(u"卷一")), 1);
      ASSERT_EQ(chapter->SetField(u"index", Text(book.chapters[c].index)), 1);
      ASSERT_EQ(chapter->SetField(u"index_np", Text(book.chapters[c].indexNp)), 1);
      ASSERT_EQ(chapter->SetField(u"metadataID", CVariant::UI4(static_cast<uint32_t>(metadataId))), 1);
      ASSERT_GE(content->AddRecord(*chapter, content->GetAutoIndex()), 0) << Logged();
    }
  }

  // Deletes the book of that metadataID and its chapters.
  void DeleteBook(CStoreDatabase* db, int32_t metadataId) {
    CStoreTable* metadata = db->FindTable(u"metadata");
    CStoreTable* content = db->FindTable(u"content");
    // The rows are collected before the first delete, so the loop runs over a list of its own and
    // not over an index that changes under it.
    const CIntArray chapters = content->FindRowsByName(u"metadataID", CVariant::I4(metadataId));
    ASSERT_GT(chapters.GetCount(), 0);
    for (const int32_t row : chapters) ASSERT_EQ(content->DeleteRecord(row), 1);
    const CIntArray books = metadata->FindRowsByName(u"metadataID", CVariant::I4(metadataId));
    // Exactly one book may carry the id; two would mean that the identity column had handed it out
    // twice.
    ASSERT_EQ(books.GetCount(), 1);
    ASSERT_EQ(metadata->DeleteRecord(books[0]), 1);
  }

  // Every file below the database's folder.
  std::set<std::string> DatabaseFiles() const {
    std::set<std::string> files;
    for (const std::string& path : m_fs.ListTree()) {
      // rfind from position 0 tests for the prefix alone. The GetFile condition leaves out listed
      // paths that have no file content, so /db/dbBook1.storage counts as dbBook1.storage and a
      // bare folder does not count.
      if (path.rfind(kDatabaseFolder, 0) == 0 && m_fs.GetFile(path)) files.insert(path.substr(strlen(kDatabaseFolder)));
    }
    return files;
  }
};

TEST_F(BookTables, SchemasParseVerbatim) {
  // The full-text columns combine a storage flag with one for how their text is treated:
  // metadata's index holds XML, while both content columns hold text with punctuation in use.
  const int32_t xmlText = KDU_FST_FILE | KDU_FTR_XML_DATA;
  const int32_t punctuated = KDU_FST_FILE | KDU_FTR_USE_PUNCTURE;
  const std::vector<CColumnDesc> metadata = {
      {u"DOI", COLUMN_WSTRING, 1, CACHE_NONE, -1, -1, INDEX_SORT},
      {u"metadataID", COLUMN_IDENTITY, 1, CACHE_NONE, -1, -1, INDEX_NONE},
      {u"classify_PMWT", COLUMN_WSTRING, 0, CACHE_NONE, -1, -1, INDEX_CLASSIFY_SINGLE},
      {u"PXZD", COLUMN_WSTRING, 0, CACHE_NONE, -1, -1, INDEX_SORT},
      {u"SortData", COLUMN_DWORD, 0, CACHE_NONE, -1, -1, INDEX_NONE},
      {u"data", COLUMN_WSTRING, 0, CACHE_NONE, -1, -1, INDEX_NONE},
      {u"index", COLUMN_WSTRING, 0, CACHE_NONE, -1, -1, xmlText},
      {u"title", COLUMN_WSTRING, 0, CACHE_NONE, -1, -1, INDEX_NONE},
  };
  // Differs from metadata in two ways that later tests lean on. The full-text columns are of the
  // STORAGE_NONE type, so their text cannot be read back from a row, and metadataID has a sort
  // index, through which a book's chapters are found.
  const std::vector<CColumnDesc> content = {
      {u"DOI", COLUMN_WSTRING, 1, CACHE_NONE, -1, -1, INDEX_SORT},
      {u"Content_id", COLUMN_IDENTITY, 1, CACHE_NONE, -1, -1, INDEX_NONE},
      {u"classify_PMWT", COLUMN_WSTRING, 0, CACHE_NONE, -1, -1, INDEX_CLASSIFY_SINGLE},
      {u"mime", COLUMN_WSTRING, 0, CACHE_NONE, -1, -1, INDEX_NONE},
      {u"position", COLUMN_WSTRING, 0, CACHE_NONE, -1, -1, INDEX_NONE},
      {u"title", COLUMN_WSTRING, 0, CACHE_NONE, -1, -1, INDEX_NONE},
      {u"chapter", COLUMN_WSTRING, 0, CACHE_NONE, -1, -1, INDEX_NONE},
      {u"index", COLUMN_WSTRING_STORAGE_NONE, 0, CACHE_NONE, -1, -1, punctuated},
      {u"index_np", COLUMN_WSTRING_STORAGE_NONE, 0, CACHE_NONE, -1, -1, punctuated},
      {u"metadataID", COLUMN_DWORD, 0, CACHE_NONE, -1, -1, INDEX_SORT},
  };
  // Comparing whole vectors checks the order of the columns as well as each of their settings.
  EXPECT_EQ(CStoreTable::ParseSchema(kBookMetadataSchema), metadata);
  EXPECT_EQ(CStoreTable::ParseSchema(kBookContentSchema), content);
  // A schema that parses to the right columns but logs a complaint on the way fails here.
  EXPECT_EQ(Logged(), "");
}

TEST_F(BookTables, ANewBookDatabaseHoldsExactlyItsStreamsAndSegments) {
  {
    CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
    CreateBookDatabase(&db);
    const std::vector<CString> names = db.GetItemStore()->ListNames();
    // A string column has a .data stream, and a column with a sort or class index has an .idx
    // stream besides. The numeric columns SortData, metadataID and Content_id have no .data
    // stream; only content's metadataID, being sorted, adds an .idx. That makes 1 for the
    // database, 11 for metadata and 13 for content.
    EXPECT_EQ(std::set<CString>(names.begin(), names.end()), (std::set<CString>{
                                                                 u"Database.Header",
                                                                 u"metadata.Root",
                                                                 u"metadata.Data",
                                                                 u"dbBook1_metadata_DOI.idx",
                                                                 u"metadata.DOI.data",
                                                                 u"dbBook1_metadata_classify_PMWT.idx",
                                                                 u"metadata.classify_PMWT.data",
                                                                 u"dbBook1_metadata_PXZD.idx",
                                                                 u"metadata.PXZD.data",
                                                                 u"metadata.data.data",
                                                                 u"metadata.index.data",
                                                                 u"metadata.title.data",
                                                                 u"content.Root",
                                                                 u"content.Data",
                                                                 u"dbBook1_content_DOI.idx",
                                                                 u"content.DOI.data",
                                                                 u"dbBook1_content_classify_PMWT.idx",
                                                                 u"content.classify_PMWT.data",
                                                                 u"content.mime.data",
                                                                 u"content.position.data",
                                                                 u"content.title.data",
                                                                 u"content.chapter.data",
                                                                 u"content.index.data",
                                                                 u"content.index_np.data",
                                                                 u"dbBook1_content_metadataID.idx",
                                                             }));
    EXPECT_EQ(names.size(), 25u);  // no name twice
    ASSERT_EQ(db.Close(), 1);
  }
  // Listed after the database is closed and gone. Three full-text columns with two files each and
  // the store itself make seven.
  EXPECT_EQ(DatabaseFiles(), kBookDatabaseFiles);
  // Creating the tables adds no class, so the scheme file must be byte for byte what SetUp put
  // there.
  EXPECT_EQ(m_fs.GetFile(kSchemeFile), PmwtFixtureBytes());
  CheckDatabase();
}

TEST_F(BookTables, BooksAndChaptersSurviveDeleteRanksFlushAndReopen) {
  // An import, then a later session that deletes one book, adds another and ranks them.
  {
    CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
    CreateBookDatabase(&db);
    // Books take rows 0 to 4 of metadata and their nine chapters rows 0 to 8 of content. The first
    // four books have two chapters each, so book n starts at content row 2n: book 3 has rows 6 and
    // 7, and book 4 has row 8 alone.
    for (const Book& book : kBooks) AddBook(&db, book);
    ASSERT_EQ(db.Flush(), 1) << Logged();
  }
  {
    CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
    ASSERT_EQ(db.Open(kPath, OPEN_READWRITE), 1) << Logged();
    // Removes metadata row 2 and content rows 4 and 5. The book added next does not fill the gap:
    // it takes metadata row 5 and content row 9.
    DeleteBook(&db, kDeletedBook);
    AddBook(&db, kLaterBook);
    CStoreTable* metadata = db.FindTable(u"metadata");
    // Ranks are written after both edits, so that they run without a gap over the books that are
    // left, the new one included.
    ASSERT_EQ(metadata->GetIndex(metadata->GetColumnNumber(u"PXZD"))->WriteRanks(u"SortData"), 1);
    ASSERT_EQ(db.Flush(), 1) << Logged();
    ASSERT_EQ(db.Close(), 1);
  }
  CheckDatabase();
  EXPECT_EQ(DatabaseFiles(), kBookDatabaseFiles);  // a session after a clean close starts no new segment
  // The new class reached the scheme file, escaped, and comes back from it.
  LoadSchemes();
  // The path is given as the book gave it, with straight quotes; the lookup must turn them the
  // same way as the insert did to reach the stored name.
  const int32_t added = Scheme()->FindNodeByPath(u"集部/別集類/王&<李>'s \"集\"");
  EXPECT_EQ(added, kHighest + 1);
  EXPECT_EQ(Scheme()->GetNodeName(added), kAwkwardClass);
  EXPECT_EQ(Scheme()->GetNode(added)->GetParentId(), kCollections);

  CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
  ASSERT_EQ(db.Open(kPath, OPEN_READWRITE), 1) << Logged();
  // The table was created as metadata: its name is found whatever the case.
  CStoreTable* metadata = db.FindTable(u"METADATA");
  CStoreTable* content = db.FindTable(u"content");
  ASSERT_NE(metadata, nullptr);
  ASSERT_NE(content, nullptr);

  // Counts, ranks and lookups.
  EXPECT_EQ(metadata->GetRowCount(), 6);
  EXPECT_EQ(metadata->GetRecordCount(), 5);
  EXPECT_EQ(content->GetRowCount(), 10);
  EXPECT_EQ(content->GetRecordCount(), 8);
  // PXZD order of the live books: han, lun, shi, wang, yi.
  const std::map<int, int32_t> ranks = {{3, 0}, {5, 1}, {1, 2}, {4, 3}, {0, 4}};
  for (const auto& [row, rank] : ranks)
    EXPECT_EQ(metadata->GetValueByName(u"SortData", row), CVariant::I4(rank)) << row;
  // The DOI was stored as 10.9999/SJ, so this lookup also shows that case is ignored.
  EXPECT_EQ(Rows(metadata->FindRowsByName(u"DOI", Text(u"10.9999/sj"))), (std::vector<int32_t>{1}));
  EXPECT_EQ(Rows(metadata->FindRowsByName(u"DOI", Text(u"10.9999/SZ"))), (std::vector<int32_t>{}));
  // The delete before it has not moved or renumbered book 3.
  EXPECT_EQ(Rows(metadata->FindRowsByName(u"metadataID", CVariant::I4(3))), (std::vector<int32_t>{3}));
  EXPECT_EQ(Rows(metadata->FindRowsByName(u"metadataID", CVariant::I4(kDeletedBook))), (std::vector<int32_t>{}));
  // Lookups by metadataID are made with signed and unsigned values, though the chapters stored it
  // unsigned; this one must find both rows, so the type of the number does not matter.
  EXPECT_EQ(Rows(content->FindRowsByName(u"metadataID", CVariant::I4(1))), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(Rows(content->FindRowsByName(u"metadataID", CVariant::UI4(kDeletedBook))), (std::vector<int32_t>{}));
  // The second chapter of book 3: 2 * 3 + 1 = 7.
  EXPECT_EQ(Rows(content->FindRowsByName(u"DOI", Text(u"10.9999/HS.1"))), (std::vector<int32_t>{7}));
  EXPECT_EQ(Rows(content->FindRowsByName(u"Content_id", CVariant::I4(8))), (std::vector<int32_t>{8}));
  EXPECT_EQ(Rows(content->FindRowsByName(u"metadataID", CVariant::I4(5))), (std::vector<int32_t>{9}));
  EXPECT_EQ(content->GetValueByName(u"title", 8).GetBstr(), u"王李文集");
  EXPECT_EQ(content->GetValueByName(u"index", 8).GetBstr(), u"");  // kept only in the index

  // Full-text searches; rows of the deleted book are never found.
  struct Search {
    CStoreTable* table;
    const char16_t* column;
    const char16_t* query;
    std::vector<int32_t> rows;
  };
  // Among the live books 王 is in the author of row 0 and in the title and author of row 4. The
  // words of 孫武, 兵者 and 知己知彼 occur only in the deleted book, whose empty results show that its
  // postings no longer count. On index_np, whose text has no punctuation, the option behind the
  // words makes the query match with or without its comma.
  const Search searches[] = {
      {metadata, u"index", u"司馬遷", {1}},
      {metadata, u"index", u"孫武", {}},
      {metadata, u"index", u"王", {0, 4}},
      {content, u"index", u"龍", {1, 3, 7}},
      {content, u"index", u"勿用，見", {1}},
      {content, u"index", u"勿用見", {}},  // the text keeps its punctuation
      {content, u"index", u"兵者", {}},
      {content, u"index", u"學而", {9}},
      {content, u"index_np", u"勿用，見≮np=1≯", {1}},
      {content, u"index_np", u"勿用見≮np=1≯", {1}},
      {content, u"index_np", u"知己知彼≮np=1≯", {}},
  };
  for (const Search& s : searches) {
    EXPECT_EQ(Rows(s.table->FindRowsByName(s.column, Text(s.query))), s.rows) << CString(s.query).ToUtf8();
  }
  const std::vector<CHitPair> dragons = content->GetIndexHitsByName(u"index", Text(u"龍"));
  // Pairs of row and number of hits: the chapter in row 1 has the character twice, the other two
  // once.
  EXPECT_EQ(dragons, (std::vector<CHitPair>{{1, 2}, {3, 1}, {7, 1}}));

  // Class filters over the live books and the chapters' hits.
  CIntArray books = metadata->GetLiveRows();
  // The filter shrinks the list in place and takes in the classes below the given one. No book
  // sits in 史部 itself; rows 1 and 3 are in 正史類 under it, one by a path that starts at the root's
  // name and one by a path with a backslash.
  ASSERT_TRUE(metadata->FilterRowsByClassTree(u"classify_PMWT", &books, Nodes({kHistory})));
  EXPECT_EQ(Rows(books), (std::vector<int32_t>{1, 3}));
  CIntArray exact = metadata->GetLiveRows();
  // The node filter looks at the very class only, so 史部 contributes nothing here and row 4 comes
  // from the added class.
  ASSERT_TRUE(metadata->FilterRowsByClassNode(u"classify_PMWT", &exact, Nodes({kHistory, added})));
  EXPECT_EQ(Rows(exact), (std::vector<int32_t>{4}));
  // A copy, since the filter changes its list and the full one is counted by class further down.
  std::vector<CHitPair> historyHits = dragons;
  ASSERT_TRUE(content->FilterHitsByClassTree(u"classify_PMWT", &historyHits, Nodes({kHistory})));
  // Row 1 drops out with its two hits, because its book is in 經部.
  EXPECT_EQ(historyHits, (std::vector<CHitPair>{{3, 1}, {7, 1}}));

  // Counts per class feed the count documents, which roll up and leave out empty branches.
  const CIntArray counts = metadata->CountRowsByClass(u"classify_PMWT", metadata->GetLiveRows());
  // The array is indexed by class id, so it must reach up to the added class: ids 0 to 39 make 40
  // entries.
  ASSERT_EQ(counts.GetCount(), added + 1);
  EXPECT_EQ(counts[kOfficial], 2);
  EXPECT_EQ(counts[kChanges], 1);
  EXPECT_EQ(counts[kDocuments], 1);
  EXPECT_EQ(counts[added], 1);
  // The class of the deleted book, which was the only one in it, is back at zero and so is missing
  // from the document below, together with its parent.
  EXPECT_EQ(counts[kMilitary], 0);
  // Each branch shows the sum of what lies under it: 2 + 2 + 1 gives 5 at the root, although the
  // array has the books at their own classes.
  EXPECT_EQ(Numbers(Scheme()->TreeXmlWithCounts(std::span(counts.begin(), counts.end()), u"")),
            (std::map<CString, CString>{{u"四庫全書", u"5"},
                                        {u"經部", u"2"},
                                        {u"易類", u"1"},
                                        {u"書類", u"1"},
                                        {u"史部", u"2"},
                                        {u"正史類", u"2"},
                                        {u"集部", u"1"},
                                        {u"別集類", u"1"},
                                        {kAwkwardClass, u"1"}}));
  // Each entry holds the rows with a hit and the hits in them: 易類 has one chapter with two, 正史類
  // two chapters with one each.
  const std::vector<CHitCount> hitCounts = content->CountHitsByClass(u"classify_PMWT", dragons);
  ASSERT_EQ(hitCounts.size(), static_cast<size_t>(added + 1));
  EXPECT_EQ(hitCounts[kChanges], (CHitCount{1, 2}));
  EXPECT_EQ(hitCounts[kOfficial], (CHitCount{2, 2}));
  // Written as rows/hits and summed upwards, 1/2 and 2/2 giving 3/4 at the root. 集部 and 書類 have
  // books but no hit, so they are left out here.
  EXPECT_EQ(Numbers(Scheme()->TreeXmlWithCountPairs(hitCounts, u"")),
            (std::map<CString, CString>{
                {u"四庫全書", u"3/4"}, {u"經部", u"1/2"}, {u"易類", u"1/2"}, {u"史部", u"2/2"}, {u"正史類", u"2/2"}}));
  // Closed before the check, as in the sessions above, so that it sees the finished files.
  ASSERT_EQ(db.Close(), 1);
  CheckDatabase();
}

}  // namespace
}  // namespace orvi::test
