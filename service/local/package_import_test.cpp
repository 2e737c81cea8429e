/*
 * Builds books in memory, writes them as cache files on a file system that can be told to fail a
 * chosen call, imports them, and reads the outcome back from the store's tables and files. A test
 * may edit a book's package entries between building and upload, which is how damaged or unusual
 * packages are made. Two parameterised suites run one body over several package forms and over a
 * list of failures. Faults are armed once the cache file is written and cleared before files are
 * compared, so that they strike the import and not the test's own calls. Tests that read rows hold
 * the store lock, which the import takes again.
 */
#include "service/local/package_import.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/status_codes.h"
#include "common/xml_access.h"
#include "platform/file_system.h"
#include "platform/xml_record_scan.h"
#include "service/library/book_row_values.h"
#include "service/library/book_search_columns.h"
#include "service/library/library_fixture_for_tests.h"
#include "service/library/package_metadata_text.h"
#include "service/request/book_table_names.h"
#include "service/request/fake_request_services.h"
#include "service/request/server_request.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "tools/book_package/book_text.h"
#include "tools/book_package/package_writers.h"

namespace {

using orvi::test::FsCall;

// The same path twice: the test file system is asked for it in UTF-8, the import and the package
// tool take it in UTF-16. The two must stay equal, or a test would check a file that the import
// never touched.
constexpr char kCacheFile[] = "/lib/cache/T00000001.pkg";
constexpr char16_t kCachePath[] = u"/lib/cache/T00000001.pkg";

// A book of the committed fixtures, as the package tool reads it.
CBookPackage FixtureBook(const std::string& name) {
  // The fixture text comes from the real disk through the POSIX file system, not from the
  // fixture's m_fs. A parse error is recorded as a test failure but does not stop the test, which
  // then goes on with whatever was parsed.
  const std::string text =
      orvi::test::ReadAll(orvi::GetPosixFileSystem(), orvi::test::SourceDir() + "/tests/fixtures/books/" + name);
  CBookPackage book;
  CBookTextError error;
  EXPECT_EQ(ParseBookText(CString::FromUtf8(text).view(), &book, &error), status::kOk) << error.message;
  return book;
}

// A small book of two chapters.
CBookPackage SmallBook(const CString& doi, const CString& title) {
  CBookPackage book;
  book.doi = doi;
  book.metadataXml = MakeBookMetadataXml({doi, title, u"佚名", u"經部", doi});
  // The chapter ids are relative: the store joins them to the book's DOI, so that chapter c1 of
  // the book "xiaojing" is found in the content table as "xiaojing/c1".
  book.chapters = {
      {u"c1", kMediaDocument, u"第一", MakeChapterMarkup(u"第一", {u"學而時習之"})},
      {u"c2", kMediaDocument, u"第二", MakeChapterMarkup(u"第二", {u"有朋自遠方來"})},
  };
  return book;
}

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// ZIP fields are little-endian, so the low byte goes first. The second push keeps bits 8 to 15 and
// drops what lies above them, which is why PutU32 can hand over its upper half after one shift.
void PutU16(std::vector<uint8_t>* out, uint32_t value) {
  out->push_back(static_cast<uint8_t>(value));
  out->push_back(static_cast<uint8_t>(value >> 8));
}
// For example 0x04034b50 is written as 50 4B 03 04, which are the letters PK followed by 3 and 4,
// the mark at the start of a ZIP local header.
void PutU32(std::vector<uint8_t>* out, uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

// A ZIP archive holding payload as its one stored entry, as e-book files pack their records.
std::vector<uint8_t> StoredZip(const std::vector<uint8_t>& payload) {
  const std::string name = "metadata.xml";
  // The checksum covers the payload as it is handed in. A test that later changes a payload byte
  // without touching this value gets an archive whose data and recorded CRC-32 disagree.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, payload.data(), static_cast<uInt>(payload.size())));
  const auto size = static_cast<uint32_t>(payload.size());
  std::vector<uint8_t> zip;
  // These 26 bytes are the same in the local header and in the directory record, so one lambda
  // writes both. With the 4-byte signature the local header comes to 30 bytes, and the directory
  // record, with its further fields, to 46. WithZippedRecord's callers and RecordSize rely on
  // these offsets.
  auto entryFields = [&](std::vector<uint8_t>* out) {
    PutU16(out, 20);    // version needed
    PutU16(out, 0);     // flags
    PutU16(out, 0);     // stored
    PutU16(out, 0);     // time
    PutU16(out, 0x21);  // 1980-01-01
    PutU32(out, crc);
    // The compressed and the uncompressed size are equal because the entry is stored without
    // compression.
    PutU32(out, size);
    PutU32(out, size);
    PutU16(out, static_cast<uint32_t>(name.size()));
    PutU16(out, 0);  // extra
  };
  PutU32(&zip, 0x04034b50);
  entryFields(&zip);
  zip.insert(zip.end(), name.begin(), name.end());
  zip.insert(zip.end(), payload.begin(), payload.end());
  // The directory starts after the 30-byte header, the 12-byte name and the payload. A payload of
  // 100 bytes therefore puts it at 142. The end record needs this offset for a reader to find the
  // directory.
  const auto directoryOffset = static_cast<uint32_t>(zip.size());
  PutU32(&zip, 0x02014b50);
  PutU16(&zip, 20);  // made by
  entryFields(&zip);
  for (int field = 0; field < 3; ++field) PutU16(&zip, 0);  // comment, disk, internal attributes
  PutU32(&zip, 0);                                          // external attributes
  PutU32(&zip, 0);                                          // local header offset
  zip.insert(zip.end(), name.begin(), name.end());
  // One directory record and its name, 46 + 12 = 58 bytes, whatever the size of the payload.
  const auto directorySize = static_cast<uint32_t>(zip.size()) - directoryOffset;
  PutU32(&zip, 0x06054b50);
  PutU16(&zip, 0);
  PutU16(&zip, 0);
  // The entry count is written twice, first for this disk and then for the whole archive, and both
  // are 1.
  PutU16(&zip, 1);
  PutU16(&zip, 1);
  PutU32(&zip, directorySize);
  PutU32(&zip, directoryOffset);
  PutU16(&zip, 0);
  return zip;
}

// The package entries of the book.
std::vector<CPackageEntry> Entries(const CBookPackage& book) {
  std::vector<CPackageEntry> entries;
  EXPECT_EQ(MakePackageEntries(book, &entries), status::kOk);
  return entries;
}
// Returns a reference into the vector so that a test can overwrite the entry's bytes in place; it
// is good until the vector grows or shrinks. A name that is not there records a failure and yields
// the first entry, so that the test can run on. The vector must therefore not be empty.
CPackageEntry& Entry(std::vector<CPackageEntry>& entries, const CString& name) {
  for (CPackageEntry& entry : entries) {
    if (entry.name == name) return entry;
  }
  ADD_FAILURE() << "no entry " << name;
  return entries.front();
}
// Writes the entries as the pack-file cache file.
void UploadEntries(orvi::test::FaultFileSystem& fs, const std::vector<CPackageEntry>& entries) {
  // Packs the entries exactly as given. This is the way to upload a package whose manifest,
  // metadata and chapters do not agree, which a book written through Upload would not show.
  const std::vector<uint8_t> bytes = MakePackFileBytes(entries);
  fs.PutFile(kCacheFile, std::string(bytes.begin(), bytes.end()));
}

class PackageImportTest : public orvi::test::WithLocalLibrary {
 protected:
  void SetUp() override {
    WithLocalLibrary::SetUp();
    // Uploads are written into the cache folder, and user data files are copied into home, so both
    // must be there before a test imports anything.
    m_fs.PutFolder("/lib/cache");
    m_fs.PutFolder("/lib/home");
  }

  // Writes the book as the cache file of the format (through the package tool).
  void Upload(const CBookPackage& book, PackageFormat format = PackageFormat::kContainer,
              const CString& path = kCachePath) {
    // WriteBookPackage is given no file system, yet the tests read its file back from m_fs, so the
    // fixture's file system must be the installed one. A failing ASSERT_EQ leaves only this
    // function: the calling test goes on and fails at its own import.
    ASSERT_EQ(WriteBookPackage(book, format, path), status::kOk);
  }

  static int Import(int kind, int target = 1, const CString& path = kCachePath) {
    // Gives the status alone. A test that needs the refusal, the cause, another DOI or an open
    // file handed in calls ImportPackageFile itself.
    return ImportPackageFile(Library(), path, kind, target);
  }

  static int LiveRows(int databaseNumber, const CString& table) REQUIRES(CBookStore::GetLock()) {
    const CStoreTable* rows = Table(databaseNumber, table);
    // A table that cannot be had counts as -1, so a test that expects 0 also proves that the table
    // is there and empty.
    return rows ? rows->GetRecordCount() : -1;
  }
  // The (DOI, mime, title) of every live chapter row of the database, in row order.
  static std::vector<std::string> ChapterRows(int databaseNumber) REQUIRES(CBookStore::GetLock()) {
    std::vector<std::string> rows;
    const CStoreTable* content = Table(databaseNumber, kContentTableName);
    // A missing table is read as an empty list of rows. Row order is the order in which rows were
    // added, which the tests use to tell which import a chapter came from.
    for (const int row : content ? content->GetLiveRows() : CIntArray()) {
      rows.push_back((ReadTextCell(*content, kDoiColumn, row) + u" " + ReadTextCell(*content, u"mime", row) + u" " +
                      ReadTextCell(*content, kTitleColumn, row))
                         .ToUtf8());
    }
    return rows;
  }
  static CString BookTitle(int databaseNumber, const CString& doi) REQUIRES(CBookStore::GetLock()) {
    CString title;
    // A book that is not found records a failure and gives an empty title; the test itself goes
    // on.
    EXPECT_GE(Library().GetBookIdAndTitle(databaseNumber, doi, title), 0) << doi;
    return title;
  }
  // The package path of the book of doi in the store (empty when there is none).
  static CString PackageOf(const CString& doi, int kind) REQUIRES(CBookStore::GetLock()) {
    // The global id carries both the database and the row, which is why the caller need not know
    // which database holds the book. The path is worked out from the row and the kind, and it is
    // returned whether or not a file lies there. One book thus has a separate path for each of the
    // two package kinds.
    const int bookId = Library().GetBookIdByDoi(doi);
    if (bookId < 0) return {};
    return Library().GetPackagePath(DatabaseOfGlobalId(bookId), RowOfGlobalId(bookId), kind);
  }
};

struct FormCase {
  const char* name;
  PackageFormat format;
  int kind;
  bool zippedMetadata;
};
// GoogleTest finds this overload by the argument's namespace and uses it to print the case by its
// name instead of as raw bytes. It must stay in the same namespace as FormCase.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class PackageImportFormTest : public PackageImportTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(PackageImportFormTest, ABookOfTheFixturesBecomesBookAndChapterRowsAndItsPackageMoves) {
  CScopedLock hold(&CBookStore::GetLock());
  const CBookPackage book = FixtureBook("lunyu.txt");
  // Only the metadata entry is changed: its text goes into a ZIP archive as it is, byte-order mark
  // included. The expectations below are the same for each form, so the archive must make no
  // difference to the rows.
  if (GetParam().zippedMetadata) {
    std::vector<CPackageEntry> entries = Entries(book);
    CPackageEntry& metadata = Entry(entries, u"metadata");
    metadata.bytes = StoredZip(metadata.bytes);
    UploadEntries(m_fs, entries);
  } else {
    Upload(book, GetParam().format);
  }
  // Taken before the import, because a successful import moves the cache file away and leaves
  // nothing to compare the package with.
  const std::string uploaded = *m_fs.GetFile(kCacheFile);

  ASSERT_EQ(Import(GetParam().kind), status::kOk) << Logged();

  EXPECT_EQ(BookTitle(1, u"lunyu"), u"論語");
  EXPECT_EQ(ChapterRows(1),
            (std::vector<std::string>{"lunyu/c1 text/x-okb-document 學而第一", "lunyu/c2 text/x-okb-document 為政第二",
                                      "lunyu/c3 text/x-okb-document 里仁第四"}));
  // The expected book data goes through the same parser and writer as the import's, so a
  // difference in quotes or blanks between the tool's text and the store's cannot fail the
  // comparison.
  const CString record = LoadXmlString(book.metadataXml.view())->GetDocumentElement().GetXml();
  EXPECT_EQ(Library().GetBookDataByDoi(1, u"lunyu"), record);
  EXPECT_FALSE(Library().SearchContentIndex(u"有朋自遠方來").empty());
  // Moved whole, not rewritten: the read-only open changed no byte.
  EXPECT_FALSE(m_fs.Exists(kCacheFile));
  EXPECT_EQ(m_fs.GetFile(PackageOf(u"lunyu", GetParam().kind).ToUtf8()), uploaded);
}

// The second and third case share format and kind, so a failure in the third alone points to the
// zipped metadata. The names become parts of the test names and must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Forms, PackageImportFormTest,
                         ::testing::Values(FormCase{"Container", PackageFormat::kContainer, 1, false},
                                           FormCase{"PackFile", PackageFormat::kPackFile, 4, false},
                                           FormCase{"ZippedMetadata", PackageFormat::kPackFile, 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The committed rows name the old package until the new ones are committed: it goes only then.
TEST_F(PackageImportTest, ReimportReplacesTheBookAndRetiresItsOldPackageOnceCommitted) {
  CScopedLock hold(&CBookStore::GetLock());
  // The first version goes in as a pack file and the second as a container, so that the old
  // package must be found and removed although the new import is of another kind.
  std::vector<CPackageEntry> entries = Entries(SmallBook(u"xiaojing", u"孝經"));
  // A repeated manifest item gives one row.
  Entry(entries, u"manifest").bytes = TextEntryBytes(
      u"<package><manifest><item id='c1' media-type='text/x-okb-document' title='第一'/>"
      u"<item id='c2' media-type='text/x-okb-document' title='第二'/>"
      u"<item id='c1' media-type='text/x-okb-document' title='再'/></manifest></package>");
  UploadEntries(m_fs, entries);
  ASSERT_EQ(Import(kCacheKindPackFile), status::kOk) << Logged();
  ASSERT_EQ(ChapterRows(1).size(), 2u);
  const CString oldPackFile = PackageOf(u"xiaojing", kCacheKindPackFile);
  const CString oldPackage = PackageOf(u"xiaojing", kCacheKindContainer);
  // The old book came as a pack file. The container path of the same row is used here just to
  // derive where the image package belongs, and no container lies at it.
  m_fs.PutFile(ImagePackagePath(oldPackage).ToUtf8(), "pictures");

  Upload(SmallBook(u"xiaojing", u"孝經注"));
  ASSERT_EQ(Import(kCacheKindContainer), status::kOk) << Logged();

  EXPECT_EQ(BookTitle(1, u"xiaojing"), u"孝經注");
  EXPECT_EQ(LiveRows(1, kMetadataTableName), 1);
  EXPECT_EQ(ChapterRows(1),
            (std::vector<std::string>{"xiaojing/c1 text/x-okb-document 第一", "xiaojing/c2 text/x-okb-document 第二"}));
  const CString newPackage = PackageOf(u"xiaojing", kCacheKindContainer);
  // A re-import takes a new row, and paths follow the row, so the old and the new files can lie
  // side by side until the commit.
  ASSERT_NE(newPackage, oldPackage);
  EXPECT_TRUE(m_fs.Exists(newPackage.ToUtf8()));
  // The databases are still open, so nothing is committed: the old pack file must be there and the
  // pictures must not have moved. A kill at this point would bring back the old rows, which need
  // these files.
  EXPECT_TRUE(m_fs.Exists(oldPackFile.ToUtf8()));
  EXPECT_EQ(m_fs.GetFile(ImagePackagePath(oldPackage).ToUtf8()), "pictures");

  // The clean close commits the new rows. Only after it may the old pack file go and the image
  // package move to the new path, which the next three checks confirm.
  Library().CloseDatabases();
  EXPECT_FALSE(m_fs.Exists(oldPackFile.ToUtf8()));
  EXPECT_FALSE(m_fs.Exists(ImagePackagePath(oldPackage).ToUtf8()));
  EXPECT_EQ(m_fs.GetFile(ImagePackagePath(newPackage).ToUtf8()), "pictures");
}

// An item repeated in the manifest, in either case (the DOI index folds it), gives one row, in a
// book the store holds no chapter of as in one it does (here a row left of another book).
TEST_F(PackageImportTest, ChaptersHeldAlreadyOrRepeatedAreAddedOnce) {
  CScopedLock hold(&CBookStore::GetLock());
  // A chapter row with no book row. Importing "kept" finds no old book to delete, so this row
  // survives and meets the manifest's c3. The row keeps its old title, because a chapter whose DOI
  // is held already is passed over and not replaced.
  ASSERT_GE(Library().AddChapter(1, u"kept/c3", kMediaDocument, u"", u"", nullptr, 7, u"舊"), 0);
  // "fresh" has no chapter in the store and "kept" has one. Both manifests list c1 and then C1
  // with another title, and the first of the two wins.
  for (const char16_t* doi : {u"fresh", u"kept"}) {
    CBookPackage book = SmallBook(doi, u"書");
    book.chapters.push_back({u"c3", kMediaDocument, u"第三", MakeChapterMarkup(u"第三", {u"人不知而不慍"})});
    std::vector<CPackageEntry> entries = Entries(book);
    Entry(entries, u"manifest").bytes = TextEntryBytes(
        u"<package><manifest><item id='c1' media-type='text/x-okb-document' title='第一'/>"
        u"<item id='C1' media-type='text/x-okb-document' title='再'/>"
        u"<item id='c2' media-type='text/x-okb-document' title='第二'/>"
        u"<item id='c3' media-type='text/x-okb-document' title='第三'/></manifest></package>");
    UploadEntries(m_fs, entries);
    ASSERT_EQ(Import(kCacheKindPackFile), status::kOk) << Logged();
  }
  EXPECT_EQ(ChapterRows(1),
            (std::vector<std::string>{"kept/c3 text/x-okb-document 舊", "fresh/c1 text/x-okb-document 第一",
                                      "fresh/c2 text/x-okb-document 第二", "fresh/c3 text/x-okb-document 第三",
                                      "kept/c1 text/x-okb-document 第一", "kept/c2 text/x-okb-document 第二"}));
}

TEST_F(PackageImportTest, OnlyChapterTypesAreListedWhateverTheirCase) {
  CScopedLock hold(&CBookStore::GetLock());
  CBookPackage book = SmallBook(u"types", u"類");
  // The types are written in mixed or upper case and must be matched without regard to it; the
  // rows then hold them in lower case. The image item is no chapter and gets no row.
  book.chapters = {
      {u"toc", u"TEXT/X-OKB-TOC", u"目錄", u"<toc/>"},
      {u"p1", u"image/tif", u"圖", u"picture"},
      {u"w", u"Text/X-OKB-Document_WDMK", u"詞", u"<p/>"},
      {u"gone", kMediaDocument, u"缺", u"<p/>"},  // its entry is taken out below
  };
  // The entries are made before "gone" is taken out, so the manifest still lists it. A listed
  // chapter without an entry is skipped, and the import succeeds with the others.
  std::vector<CPackageEntry> entries = Entries(book);
  std::erase_if(entries, [](const CPackageEntry& entry) { return entry.name == u"gone"; });
  UploadEntries(m_fs, entries);
  ASSERT_EQ(Import(kCacheKindPackFile), status::kOk) << Logged();
  EXPECT_EQ(ChapterRows(1),
            (std::vector<std::string>{"types/toc text/x-okb-toc 目錄", "types/w text/x-okb-document_wdmk 詞"}));
}

TEST_F(PackageImportTest, EachNewDoiImportMakesAnotherBook) {
  CScopedLock hold(&CBookStore::GetLock());
  Upload(SmallBook(u"same", u"同"), PackageFormat::kPackFile);
  // The import moves the cache file away, so its bytes are kept and written back for a second
  // import of the very same package.
  const std::string bytes = *m_fs.GetFile(kCacheFile);
  ASSERT_EQ(Import(kCacheKindNewDoi), status::kOk) << Logged();
  m_fs.PutFile(kCacheFile, bytes);
  ASSERT_EQ(Import(kCacheKindNewDoi), status::kOk) << Logged();

  const std::vector<std::string> rows = ChapterRows(1);
  ASSERT_EQ(rows.size(), 4u);
  // A made DOI is eight groups of four upper-case hex digits with seven hyphens, 8 * 4 + 7 = 39
  // characters, followed by "/" and the chapter id.
  const std::regex guid("^([0-9A-F]{4}-){7}[0-9A-F]{4}/c[12] .*");
  for (const std::string& row : rows) EXPECT_TRUE(std::regex_match(row, guid)) << row;
  // Rows 0 and 1 are the first import's chapters, rows 2 and 3 the second's. Comparing the first
  // 39 characters of rows 0 and 2 compares the two books' DOIs.
  EXPECT_NE(rows[0].substr(0, 39), rows[2].substr(0, 39));
  EXPECT_EQ(LiveRows(1, kMetadataTableName), 2);
  EXPECT_LT(Library().GetBookIdByDoi(u"same"), 0);
}

TEST_F(PackageImportTest, VolumeTitles) {
  CScopedLock hold(&CBookStore::GetLock());
  struct Case {
    const char16_t* title;
    const char16_t* expected;
  };
  // The third case has a serial but no title text: its result is the serial with the blank that
  // follows it, not the placeholder. The placeholder is thus used when the whole assembled title
  // is empty, as in the last two cases, where the title element is empty or absent.
  const Case cases[] = {
      {u"<title serial='十三經注疏' volumns='卷一'>周易正義</title>", u"十三經注疏 周易正義 卷一"},
      {u"<title serial='' volumns='卷二'>尚書</title>", u"尚書 卷二"},
      {u"<title serial='叢書'/>", u"叢書 "},
      {u"<title></title>", u"无题"},
      {u"<creator>佚名</creator>", u"无题"},
  };
  int number = 0;
  for (const Case& c : cases) {
    const CString doi = CString::FromUtf8("t" + std::to_string(++number));
    const CString xml = u"<book><metadata DOI='" + doi + u"'>" + c.title + u"</metadata></book>";
    ASSERT_EQ(ImportVolumeMetadata(Library(), doi, 1, xml), status::kOk) << xml;
    EXPECT_EQ(BookTitle(1, doi), CString(c.expected)) << xml;
  }
}

TEST_F(PackageImportTest, VolumeMetadataReplacesTheRowWithItsRecord) {
  CScopedLock hold(&CBookStore::GetLock());
  const CString first = u"<book><metadata DOI='m'><title>甲</title><PXZD>jia</PXZD></metadata></book>";
  const CString second =
      u"<book><metadata DOI='m'><title>乙</title><subject type='PMWT'>經部</subject></metadata><x/></book>";
  ASSERT_EQ(ImportVolumeMetadata(Library(), u"m", 1, first), status::kOk);
  ASSERT_EQ(ImportVolumeMetadata(Library(), u"m", 1, second), status::kOk);
  EXPECT_EQ(LiveRows(1, kMetadataTableName), 1);
  EXPECT_EQ(BookTitle(1, u"m"), u"乙");
  // The second record has a sibling "x" after the metadata element, and it must be in the stored
  // data: the row keeps the XML of the parent, not of the metadata element alone.
  EXPECT_EQ(Library().GetBookDataByDoi(1, u"m"), LoadXmlString(second.view())->GetDocumentElement().GetXml());

  // Text that does not parse, XML without a metadata element, an empty DOI and a DOI with a slash
  // are each turned down before the old row is deleted. The title check at the end would fail if
  // the deletion came first.
  for (const char16_t* refused : {u"<book><metadata", u"<book><title>無</title></book>"}) {
    EXPECT_EQ(ImportVolumeMetadata(Library(), u"m", 1, refused), status::kBadParameter) << CString(refused);
  }
  for (const char16_t* doi : {u"", u"10.1/abc"}) {
    EXPECT_EQ(ImportVolumeMetadata(Library(), doi, 1, second), status::kBadParameter) << CString(doi);
  }
  EXPECT_EQ(BookTitle(1, u"m"), u"乙");
}

// The book's DOI and its chapters' class come from "//book/metadata", its row from the record's
// first "metadata" element, here another one.
TEST_F(PackageImportTest, ARecordWithTwoMetadataElementsTakesEachFromItsOwn) {
  CScopedLock hold(&CBookStore::GetLock());
  std::vector<CPackageEntry> entries = Entries(SmallBook(u"ignored", u"無"));
  // The first metadata element lies directly under the root and the second under "book". Only the
  // second matches "//book/metadata" and gives the DOI "inner" and the chapters' class, while the
  // row's title, class and data come from the first one and its parent, the root.
  const CString xml =
      u"<r><metadata DOI='outer'><title>外</title><subject type='PMWT'>史部</subject></metadata>"
      u"<book><metadata DOI='inner'><title>內</title><subject type='PMWT'>經部</subject></metadata></book></r>";
  Entry(entries, u"metadata").bytes = TextEntryBytes(xml);
  UploadEntries(m_fs, entries);
  ASSERT_EQ(Import(kCacheKindPackFile), status::kOk) << Logged();

  EXPECT_EQ(BookTitle(1, u"inner"), u"外");
  EXPECT_LT(Library().GetBookIdByDoi(u"outer"), 0);
  EXPECT_EQ(Library().GetBookDataByDoi(1, u"inner"), LoadXmlString(xml.view())->GetDocumentElement().GetXml());
  const CStoreTable* metadata = Table(1, kMetadataTableName);
  const CStoreTable* content = Table(1, kContentTableName);
  ASSERT_TRUE(metadata && content);
  EXPECT_EQ(ReadTextCell(*metadata, kClassColumn, metadata->GetLiveRows()[0]), u"史部");
  for (const int row : content->GetLiveRows()) EXPECT_EQ(ReadTextCell(*content, kClassColumn, row), u"經部");
  EXPECT_EQ(content->GetLiveRows().GetCount(), 2);
}

// A record in the form the XML writer gives is read without a tree; written with other quotes it
// is parsed. Both give the book the same row.
TEST_F(PackageImportTest, ARecordGivesTheSameRowWhateverItsQuotes) {
  CScopedLock hold(&CBookStore::GetLock());
  const char16_t* records[] = {
      u"<book><metadata DOI=\"d\"><title serial=\"S13\" volumns=\"v1\">周易 &lt;正義&gt; &amp; 疏</title>"
      u"<creator>王<i>弼</i></creator><subject type=\"PMWT\">經部/易類</subject><subject type=\"X\">旁</subject>"
      u"<PXZD>a  b   c</PXZD><note/></metadata><x>尾</x></book>",
      u"<shelf><book> <metadata DOI=\"d\"><subject>無類</subject></metadata></book></shelf>",
  };
  for (const char16_t* record : records) {
    // Guards the test itself: if the scan no longer took the record, both rounds would go through
    // the parser and the comparison would prove nothing.
    ASSERT_TRUE(ScanXmlRecord(record, u"metadata", u"book")) << CString(record);
    CString other = record;
    // The records hold double quotes just around attribute values, so the replacement changes the
    // quoting and leaves the text as it was.
    other.Replace(u"\"", u"'");
    int number = 0;
    for (const CString& xml : {CString(record), other}) {
      std::vector<CPackageEntry> entries = Entries(SmallBook(u"ignored", u"無"));
      Entry(entries, u"metadata").bytes = TextEntryBytes(xml);
      UploadEntries(m_fs, entries);
      // Both texts name the same DOI, so a DOI is given from outside to keep two rows to compare.
      // For the next record the same two DOIs are used again, and the new rows replace the old.
      const CString doi = number++ == 0 ? u"scanned" : u"parsed";
      ASSERT_EQ(ImportPackageFile(Library(), kCachePath, kCacheKindPackFile, 1, doi), status::kOk) << Logged();
    }
    const CStoreTable* metadata = Table(1, kMetadataTableName);
    ASSERT_TRUE(metadata);
    const int scanned = RowOfGlobalId(Library().GetBookIdByDoi(u"scanned"));
    const int parsed = RowOfGlobalId(Library().GetBookIdByDoi(u"parsed"));
    for (const char16_t* column : {kDataColumn, kIndexColumn, kClassColumn, u"PXZD", kTitleColumn}) {
      EXPECT_EQ(ReadTextCell(*metadata, column, scanned), ReadTextCell(*metadata, column, parsed))
          << CString(column) << " of " << CString(record);
    }
  }
}

TEST_F(PackageImportTest, UserDataFilesAreCopiedIntoHome) {
  m_fs.PutFile("/lib/cache/T00000001.data", "marks");
  EXPECT_EQ(Import(kCacheKindUserData, 7, u"/lib/cache/T00000001.data"), status::kOk);
  EXPECT_EQ(m_fs.GetFile("/lib/home/U_00000007.data"), "marks");

  // Every write from the first on fails with a full disk. The cache file is still there from the
  // import above, since a user data file is copied and not moved.
  m_fs.FailCallsFrom(FsCall::kWrite, 1, ENOSPC);
  StoreStatus cause;
  EXPECT_EQ(
      ImportPackageFile(Library(), u"/lib/cache/T00000001.data", kCacheKindUserData, 8, {}, nullptr, nullptr, &cause),
      status::kBadParameter);
  m_fs.ClearFaults();
  // The file layer's words on the copy: its file in home/, the write, the full disk.
  EXPECT_EQ(cause.Text().Left(19), u"write of '/lib/home");
  EXPECT_EQ(cause.Text().Right(25), u": No space left on device");
  EXPECT_FALSE(m_fs.Exists("/lib/home/U_00000008.data"));
  EXPECT_EQ(Import(kCacheKindUserData, 9, u"/lib/cache/missing.data"), status::kBadParameter);
}

TEST_F(PackageImportTest, AnImagePackageGoesBesideItsBookInTheBooksDatabase) {
  CScopedLock hold(&CBookStore::GetLock());
  // The book goes into database 2 and the image package is imported with target 1. The path check
  // below shows that the place of the book decides, not the target.
  UseDatabases({1, 2});
  Upload(SmallBook(u"tu", u"圖"));
  ASSERT_EQ(Import(kCacheKindContainer, 2), status::kOk) << Logged();
  CBookPackage images = SmallBook(u"tu", u"圖");
  images.packageType = kPackageTypeImage;
  Upload(images);
  const std::string bytes = *m_fs.GetFile(kCacheFile);

  ASSERT_EQ(Import(kCacheKindContainer, 1), status::kOk) << Logged();
  const CString package = PackageOf(u"tu", kCacheKindContainer);
  EXPECT_NE(package.Find(u"dbBook2"), -1) << package;
  EXPECT_EQ(m_fs.GetFile(ImagePackagePath(package).ToUtf8()), bytes);
  // The image package has a manifest with the same two chapters, and it must add no rows.
  EXPECT_EQ(ChapterRows(2).size(), 2u);

  // No book of that DOI, nor of a chapter's DOI: the image package stays in the cache.
  for (const char16_t* doi : {u"nobook", u"tu/c1"}) {
    std::vector<CPackageEntry> entries = Entries(images);
    Entry(entries, u"metadata").bytes = TextEntryBytes(MakeBookMetadataXml({doi, u"無", {}, {}, {}}));
    UploadEntries(m_fs, entries);
    EXPECT_EQ(Import(kCacheKindPackFile, 1), status::kBadParameter) << CString(doi);
    EXPECT_TRUE(m_fs.Exists(kCacheFile));
  }
  // The refused image packages must not have overwritten the pictures already stored.
  EXPECT_EQ(m_fs.GetFile(ImagePackagePath(package).ToUtf8()), bytes);
}

// Writes the cache file (and arms a fault) for a test.
using FailurePreparation = std::function<void(orvi::test::FaultFileSystem&)>;

// A failure to provoke and what must be reported for it. The target is the database the import is
// told to use. A null cause means that its text is not compared.
struct FailureCase {
  const char* name;
  FailurePreparation prepare;
  ImportRefusal refusal;
  int target = 1;
  const char* cause = nullptr;  // the cause's text, where the case checks it
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PackageImportFailureTest : public PackageImportTest, public ::testing::WithParamInterface<FailureCase> {};

// Each failure gives -202 with its reason, keeps the cache file byte for byte and leaves no row of
// the book.
TEST_P(PackageImportFailureTest, FailsWithItsReasonNoRowAndTheCacheFileKept) {
  CScopedLock hold(&CBookStore::GetLock());
  GetParam().prepare(m_fs);
  // Read after the preparation, which may itself have replaced the file, and before the import.
  const std::optional<std::string> before = m_fs.GetFile(kCacheFile);
  ASSERT_TRUE(before.has_value());
  ImportRefusal refusal = ImportRefusal::kNone;
  StoreStatus cause;
  EXPECT_EQ(
      ImportPackageFile(Library(), kCachePath, kCacheKindPackFile, GetParam().target, {}, nullptr, &refusal, &cause),
      status::kBadParameter);
  EXPECT_EQ(refusal, GetParam().refusal) << CString(ImportRefusalText(refusal));
  if (GetParam().cause) {
    EXPECT_EQ(cause.Text().ToUtf8(), GetParam().cause);
  }
  // Cleared first, so that a fault which the import did not use up cannot disturb the checks
  // below.
  m_fs.ClearFaults();
  EXPECT_EQ(m_fs.GetFile(kCacheFile), before);
  EXPECT_EQ(LiveRows(1, kMetadataTableName), 0);
  EXPECT_EQ(LiveRows(1, kContentTableName), 0);
}

// The returned function runs later, inside the test, so the bytes are captured by copy. The name
// is captured as a pointer and must be a literal or something else that lives as long.
FailurePreparation WithEntry(const char16_t* name, std::vector<uint8_t> bytes) {
  return [name, bytes](orvi::test::FaultFileSystem& fs) {
    std::vector<CPackageEntry> entries = Entries(SmallBook(u"bad", u"壞"));
    Entry(entries, name).bytes = bytes;
    UploadEntries(fs, entries);
  };
}

FailurePreparation WithoutEntry(const char16_t* name) {
  return [name](orvi::test::FaultFileSystem& fs) {
    std::vector<CPackageEntry> entries = Entries(SmallBook(u"bad", u"壞"));
    std::erase_if(entries, [name](const CPackageEntry& entry) { return entry.name == name; });
    UploadEntries(fs, entries);
  };
}

FailurePreparation WithMetadata(const CString& xml) { return WithEntry(u"metadata", TextEntryBytes(xml)); }

void UploadGoodBook(orvi::test::FaultFileSystem& fs) { UploadEntries(fs, Entries(SmallBook(u"bad", u"壞"))); }

// The DOI is put between single quotes as it is, so one that holds a single quote or an ampersand
// would test the XML parser instead of the DOI check.
FailurePreparation WithDoi(const CString& doi) {
  return WithMetadata(u"<book><metadata DOI='" + doi + u"'><title>壞</title></metadata></book>");
}

// A record of a little more than the bound, with the book's DOI.
CString OversizedRecord() {
  // The title alone is kMaxMetadataBytes / 2 characters of two bytes each, which fills the bound
  // exactly; the tags around it take the entry over.
  return u"<book><metadata DOI='bad'><title>" + CString(std::u16string(kMaxMetadataBytes / 2, u'長')) +
         u"</title></metadata></book>";
}

// The record packed as e-book files pack it, changed by edit (the directory's fields are at fixed
// places from the end: the recorded CRC-32 at 30 + 16 + 12 bytes from it, the uncompressed size
// 8 bytes later).
FailurePreparation WithZippedRecord(const std::function<void(std::vector<uint8_t>&)>& edit) {
  // The archive is built and edited while the case list is made, not when the test runs. The edit
  // is used up here, so the returned function needs only the finished bytes.
  std::vector<uint8_t> zip = StoredZip(TextEntryBytes(MakeBookMetadataXml({u"bad", u"壞", {}, {}, {}})));
  edit(zip);
  return WithEntry(u"metadata", zip);
}
constexpr size_t kDirectoryFromEnd = 22 + 46 + 12;  // end record, directory record and its name

void RecordSize(std::vector<uint8_t>& zip, uint32_t size) {
  // Both places that record the uncompressed size are changed: byte 22 of the local header and
  // byte 24 of the directory record, which begins 80 bytes before the end. 250 << 20 is 0x0FA00000
  // and is written as 00 00 A0 0F. The compressed size and the payload stay as they were.
  for (const size_t at : {size_t{18} + 4, zip.size() - kDirectoryFromEnd + 24}) {
    for (int k = 0; k < 4; ++k) zip[at + k] = static_cast<uint8_t>(size >> (8 * k));
  }
}

// The entity case expands to just 60 characters, so its refusal does not come from size. The CRC
// case flips a bit in the payload, past the 30-byte header and the 12-byte name. In the next two
// the recorded size is false: 250 MiB is refused as too large though the entry is small, and 16
// bytes as damage because the payload is longer. The oversized manifest passes its bound by two
// bytes. The ideographic space U+3000 counts as a blank in a DOI.
INSTANTIATE_TEST_SUITE_P(
    Failures, PackageImportFailureTest,
    ::testing::Values(
        FailureCase{"NotAPackage", [](orvi::test::FaultFileSystem& fs) { fs.PutFile(kCacheFile, "garbage"); },
                    ImportRefusal::kNotPackage},
        FailureCase{"TruncatedPackage",
                    [](orvi::test::FaultFileSystem& fs) {
                      // Half of a good pack file gets the same refusal as plain garbage.
                      UploadGoodBook(fs);
                      const std::string bytes = *fs.GetFile(kCacheFile);
                      fs.PutFile(kCacheFile, bytes.substr(0, bytes.size() / 2));
                    },
                    ImportRefusal::kNotPackage},
        FailureCase{"NoMetadata", WithoutEntry(u"metadata"), ImportRefusal::kNoMetadata},
        FailureCase{"MetadataTooLarge", WithMetadata(OversizedRecord()), ImportRefusal::kMetadataTooLarge},
        FailureCase{"MetadataNotXml", WithEntry(u"metadata", TextEntryBytes(u"<book><metadata")),
                    ImportRefusal::kMetadataNotXml},
        FailureCase{"MetadataOddBytes", WithEntry(u"metadata", Bytes("\xFF\xFE<\x00b")),
                    ImportRefusal::kMetadataNotXml},
        FailureCase{"MetadataEntityBomb",
                    WithMetadata(u"<!DOCTYPE b [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;'>]>"
                                 u"<book><metadata DOI='&b;'><title>&b;</title></metadata></book>"),
                    ImportRefusal::kMetadataNotXml},
        FailureCase{"MetadataZipDamaged", WithEntry(u"metadata", Bytes("PK\x03\x04 broken")),
                    ImportRefusal::kMetadataDamaged},
        FailureCase{"MetadataZipBadCrc", WithZippedRecord([](std::vector<uint8_t>& zip) { zip[30 + 12 + 4] ^= 1; }),
                    ImportRefusal::kMetadataDamaged},
        FailureCase{"MetadataZipBomb",
                    WithZippedRecord([](std::vector<uint8_t>& zip) { RecordSize(zip, 250u << 20); }),
                    ImportRefusal::kMetadataTooLarge},
        FailureCase{"MetadataZipLongerThanRecorded",
                    WithZippedRecord([](std::vector<uint8_t>& zip) { RecordSize(zip, 16); }),
                    ImportRefusal::kMetadataDamaged},
        FailureCase{"ManifestNotXml", WithEntry(u"manifest", TextEntryBytes(u"<manifest><item")),
                    ImportRefusal::kManifestNotXml},
        FailureCase{"NoManifest", WithoutEntry(u"manifest"), ImportRefusal::kManifestNotXml},
        FailureCase{"ManifestTooLarge",
                    WithEntry(u"manifest", std::vector<uint8_t>(static_cast<size_t>(kMaxManifestBytes) + 2, ' ')),
                    ImportRefusal::kManifestTooLarge},
        FailureCase{"NoDoi", WithMetadata(u"<book><metadata><title>壞</title></metadata></book>"),
                    ImportRefusal::kNoDoi},
        FailureCase{"DoiWithSlash", WithDoi(u"10.1/bad"), ImportRefusal::kBadDoi},
        FailureCase{"DoiWithColon", WithDoi(u"bad:1"), ImportRefusal::kBadDoi},
        FailureCase{"DoiWithColonHashAndBlank", WithDoi(u"b:a#d x"), ImportRefusal::kBadDoi},
        FailureCase{"DoiWithIdeographicSpace", WithDoi(u"bad\u3000"), ImportRefusal::kBadDoi},
        FailureCase{"MetadataRowRefused", UploadGoodBook, ImportRefusal::kRowRefused, 9,
                    "/lib/storage/dbBook9/dbBook9.storage: table 'metadata' cannot be opened"},
        FailureCase{"MoveFails",
                    [](orvi::test::FaultFileSystem& fs) {
                      UploadGoodBook(fs);
                      // The first rename is the move into the package folder. By then the rows
                      // have been added, so the empty tables checked afterwards show that they
                      // were taken back.
                      fs.FailCall(FsCall::kRename, 1);
                    },
                    ImportRefusal::kNotStored},
        FailureCase{"LeftFileOfTheRowStays",
                    [](orvi::test::FaultFileSystem& fs) {
                      UploadGoodBook(fs);
                      // The first book of an empty database gets row 0, whose package path this
                      // is. Deleting the left file fails, and the import must give up instead of
                      // placing a package beside it.
                      fs.PutFile("/lib/storage/dbBook1/package/P_00000000.pkg", "left");
                      fs.FailCall(FsCall::kDelete, 1);
                    },
                    ImportRefusal::kNotStored, 1,
                    "delete of '/lib/storage/dbBook1/package/P_00000000.pkg': Input/output error"},
        FailureCase{"ChapterRowRefused",
                    [](orvi::test::FaultFileSystem& fs) {
                      UploadGoodBook(fs);
                      // The test holds the same lock already while it runs this preparation, which
                      // works because the lock is re-entrant.
                      CScopedLock hold(&CBookStore::GetLock());
                      // With one row allowed in each table the book's row and its first chapter
                      // fit, and the second chapter is refused. The import must then take back
                      // both rows that it had added.
                      GetLocalLibrary()->SetRowLimit(1);
                    },
                    ImportRefusal::kRowRefused, 1,
                    "/lib/storage/dbBook1/dbBook1.storage: table 'content' is at its row limit (1)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A refusal whose cause lies below the import says it: the file, the operation and the system's
// words, or the damage found and the file it is in.
TEST_F(PackageImportTest, ARefusalSaysWhatFailedBelowIt) {
  const struct {
    const char* name;
    FailurePreparation prepare;
    bool handIn;
    ImportRefusal refusal;
    std::string cause;
  } cases[] = {
      {"ReadFails",
       [](orvi::test::FaultFileSystem& fs) {
         UploadGoodBook(fs);
         fs.FailCall(FsCall::kRead, 1, EIO);
       },
       false, ImportRefusal::kNotPackage, "read of '/lib/cache/T00000001.pkg': Input/output error"},
      {"Damaged", [](orvi::test::FaultFileSystem& fs) { fs.PutFile(kCacheFile, "garbage"); }, false,
       ImportRefusal::kNotPackage, "/lib/cache/T00000001.pkg: not a pack file, or its directory is damaged"},
      {"CloseFails",
       [](orvi::test::FaultFileSystem& fs) {
         UploadGoodBook(fs);
         fs.FailCall(FsCall::kClose, 1, ENOSPC);
       },
       true, ImportRefusal::kNotStored, "close of '/lib/cache/T00000001.pkg': No space left on device"},
      {"MoveFails",
       [](orvi::test::FaultFileSystem& fs) {
         UploadGoodBook(fs);
         fs.FailCall(FsCall::kRename, 1, ENOSPC);
       },
       false, ImportRefusal::kNotStored, "rename of '/lib/cache/T00000001.pkg' to '"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare(m_fs);
    // Opened after the fault is armed. In the close case the handle is handed in, so the first
    // close is the import's own close of the cache file, ahead of the move.
    std::unique_ptr<orvi::File> file = c.handIn ? m_fs.Open(kCacheFile, orvi::OpenMode::kRead) : nullptr;
    ImportRefusal refusal = ImportRefusal::kNone;
    StoreStatus cause;
    EXPECT_EQ(ImportPackageFile(Library(), kCachePath, kCacheKindPackFile, 1, {}, std::move(file), &refusal, &cause),
              status::kBadParameter);
    m_fs.ClearFaults();
    EXPECT_EQ(refusal, c.refusal);
    // Compared as a prefix, because the rename message goes on with the target path, which the
    // case leaves out.
    EXPECT_EQ(cause.Text().ToUtf8().substr(0, c.cause.size()), c.cause);
  }
  UploadGoodBook(m_fs);
  // The cause starts out holding a failure, so the check at the end proves that a successful
  // import resets it.
  StoreStatus cause = StoreStatus::Damaged(u"left from before");
  EXPECT_EQ(ImportPackageFile(Library(), kCachePath, kCacheKindPackFile, 1, {}, nullptr, nullptr, &cause), status::kOk);
  EXPECT_TRUE(cause.ok());
}

// The upload hands its open file in: the import reads through it, and a close that fails (the
// first report, on some file systems, of a write that never landed) fails the import.
TEST_F(PackageImportTest, AHandedInCacheFileIsReadThroughAndAFailingCloseFailsTheImport) {
  CScopedLock hold(&CBookStore::GetLock());
  // The failing round comes first and must leave neither a row nor an open handle. The same book
  // then goes in normally, which also shows that the failure left nothing in its way.
  for (const bool closeFails : {true, false}) {
    SCOPED_TRACE(closeFails);
    UploadEntries(m_fs, Entries(SmallBook(u"held", u"持")));
    const std::optional<std::string> before = m_fs.GetFile(kCacheFile);
    // Counted before the cache file is opened. An equal count afterwards means that the import
    // closed the handle it was given, in the failing round too.
    const int storeHandles = m_fs.OpenHandleCount();
    std::unique_ptr<orvi::File> file = m_fs.Open(kCacheFile, orvi::OpenMode::kReadWrite);
    ASSERT_NE(file, nullptr);
    if (closeFails) m_fs.FailCall(FsCall::kClose, 1);
    const int imported = ImportPackageFile(Library(), kCachePath, kCacheKindPackFile, 1, {}, std::move(file));
    m_fs.ClearFaults();
    EXPECT_EQ(m_fs.OpenHandleCount(), storeHandles);
    if (closeFails) {
      EXPECT_EQ(imported, status::kBadParameter);
      EXPECT_EQ(m_fs.GetFile(kCacheFile), before);
      EXPECT_EQ(LiveRows(1, kMetadataTableName), 0);
    } else {
      EXPECT_EQ(imported, status::kOk);
      EXPECT_FALSE(m_fs.Exists(kCacheFile));
      EXPECT_EQ(LiveRows(1, kMetadataTableName), 1);
    }
  }
}

TEST_F(PackageImportTest, AFailedReimportKeepsTheOldPackageFile) {
  CScopedLock hold(&CBookStore::GetLock());
  Upload(SmallBook(u"keep", u"存"));
  ASSERT_EQ(Import(kCacheKindContainer), status::kOk) << Logged();
  const CString oldPackage = PackageOf(u"keep", kCacheKindContainer);
  const std::optional<std::string> oldBytes = m_fs.GetFile(oldPackage.ToUtf8());
  Upload(SmallBook(u"keep", u"存二"));
  // The old rows are deleted before the move is tried, so when it fails the book is out of the
  // store, as the empty content table shows. Its old package file must still be there unchanged.
  m_fs.FailCall(FsCall::kRename, 1);
  EXPECT_EQ(Import(kCacheKindContainer), status::kBadParameter);
  m_fs.ClearFaults();
  EXPECT_EQ(m_fs.GetFile(oldPackage.ToUtf8()), oldBytes);
  EXPECT_TRUE(m_fs.Exists(kCacheFile));
  EXPECT_EQ(LiveRows(1, kContentTableName), 0);
}

// The row of a book an import never committed comes again to the next book: nothing that import
// placed at it is read as the new book's, whether the library opened again between (a kill) or
// the file was there at the import all the same.
TEST_F(PackageImportTest, ABookNeverReadsWhatAnUncommittedImportLeftAtItsRow) {
  CScopedLock hold(&CBookStore::GetLock());
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed);
    // The number that the next new row will get. The test depends on it: mengzi's files must lie
    // at the very row that daxue takes, which is asserted after daxue's import.
    const int row = Table(1, kMetadataTableName)->GetRowCount();
    CBookPackage mengzi = FixtureBook("mengzi.txt");
    // A resource that daxue does not have, so that a later request which finds it can only have
    // read mengzi's file.
    mengzi.resources = {{u"__PAGE_INFO", Bytes("mengzi pages")}};
    if (killed) {
      m_fs.StartRecording();
      Upload(mengzi, PackageFormat::kPackFile);
      ASSERT_EQ(Import(kCacheKindPackFile), status::kOk) << Logged();
      // The kill comes after the import's last recorded change, so the moved package is on disk
      // while its rows are not committed. It must come before the instance is released, since a
      // clean close would commit the rows and leave nothing to test.
      m_fs.KillAt(m_fs.RecordedChanges());
      CBookStore::ReleaseInstance();
      ASSERT_EQ(Library().Open({kBase, {}, {}, {}, {}}, false), 1) << Logged();
    } else {
      // Without a kill the left files are written directly to the paths of a row that does not
      // exist yet, both as a pack file and as an image package. No opening of the library comes
      // between, so the import itself has to remove them.
      const CString packFile = Library().GetPackagePath(1, row, kCacheKindPackFile);
      ASSERT_EQ(WriteBookPackage(mengzi, PackageFormat::kPackFile, packFile), status::kOk);
      ASSERT_EQ(WriteBookPackage(mengzi, PackageFormat::kContainer, ImagePackagePath(packFile)), status::kOk);
    }
    EXPECT_LT(Library().GetBookIdByDoi(u"mengzi"), 0);

    // Text only: its pictures would be read from an image package beside it.
    CBookPackage daxue = FixtureBook("daxue.txt");
    daxue.packageType = kPackageTypeText;
    Upload(daxue);
    ASSERT_EQ(Import(kCacheKindContainer), status::kOk) << Logged();
    ASSERT_EQ(RowOfGlobalId(Library().GetBookIdByDoi(u"daxue")), row);
    // The chapter as ZPM_DOCUMENT reads it, and the pictures as ZPM_DATA does.
    orvi::test::FakeRequestServices services;
    services.restrictions[5] = {true, u"", u""};  // may read every class
    ScopedRequestServices scope(services);
    CServerRequest request;
    request.SetParam(u"request", u"ZPM_DOCUMENT");
    request.SetUser(5, 1);
    CString chapter, mimeType, bookTitle, chapterTitle;
    ASSERT_EQ(Library().GetDocument(request, u"daxue/c1", {}, {}, 1, chapter, mimeType, bookTitle, chapterTitle), 0);
    EXPECT_NE(chapter.Find(u"大學之道"), -1) << chapter.ToUtf8();
    // The two phrases come from different books, so the chapter must hold daxue's text and none of
    // mengzi's.
    EXPECT_EQ(chapter.Find(u"孟子見梁惠王"), -1) << chapter.ToUtf8();
    std::unique_ptr<BYTE[]> bytes;
    int length = 0;
    // daxue has no such resource. Success here would mean that the pack file or the image package
    // left by mengzi was read for it.
    EXPECT_EQ(Library().FetchResource(u"daxue/__PAGE_INFO", bytes, length, mimeType), status::kBadParameter);
    ASSERT_EQ(Library().DeleteBook(1, u"daxue"), 0);
    // The book is deleted and the library opened again, so that the second round starts without it
    // and takes a fresh row number at the top of the loop.
    Reopen();
  }
}

}  // namespace
