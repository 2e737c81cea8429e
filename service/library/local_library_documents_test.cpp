/*
 * Exercises the reading of chapters, marks, hit blobs, resource parts and context snippets from
 * book packages. A test adds a book's rows, writes its package at the path the library itself
 * derives, and reads through small helpers that turn a failed status into a comparable value. Rows
 * and packages are separate steps, so a test can leave a package out, damage it, or put both
 * formats side by side. The book store's lock has to be held around the helpers that touch the
 * store. Hits are compared as {id, position, length}, with positions counted in the stored markup,
 * tags included.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/file_util.h"
#include "common/letter_hex.h"
#include "platform/byte_order.h"
#include "service/library/library_fixture_for_tests.h"
#include "service/request/fake_request_services.h"
#include "service/request/server_request.h"
#include "storage/fulltext/hit_list.h"
#include "storage/fulltext/text_index.h"
#include "tests/support/read_only_file_system.h"
#include "tools/book_package/package_writers.h"

namespace {

using orvi::test::AddedBook;
using orvi::test::TestBook;

constexpr int kReader = 5;  // the account of the requests, allowed everything unless a test narrows it
// Markup of the three forms the marking converters read; 玄黃 in each.
constexpr char16_t kMilestoneMarkup[] = u"<p><sb type='B'/>天地玄黃</p>";
// The tags before the text take 8 characters here and 17 in the milestone form, so 玄黃 starts at 10
// here and at 19 there.
constexpr char16_t kBigMarkup[] = u"<p><big>天地玄黃</big></p>";
// 玄 stands at 19, the comma at 20 and 黃 at 21, so a match that ignores punctuation falls into two
// pieces.
constexpr char16_t kPunctuatedMarkup[] = u"<p><sb type='B'/>天地玄，黃</p>";

// A literal passed here ends at its first zero byte, since the view is made from a plain character
// pointer.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The hits that a marked text carries, {id, position in the unmarked text, length}.
CHitList MarksOf(std::u16string_view marked) {
  constexpr std::u16string_view kOpen = u"<orvi.emphersize id='";
  constexpr std::u16string_view kClose = u"</orvi.emphersize>";
  CHitList hits;
  // Two positions run side by side: "at" in the marked text, "unmarked" in the text without the
  // marks. With 玄黃 marked in the milestone markup the first opening tag stands at 19, which gives
  // {0, 19, 2}; "unmarked" then goes on from 21, as the tags themselves are not counted.
  size_t unmarked = 0;
  size_t at = 0;
  while (true) {
    const size_t open = marked.find(kOpen, at);
    if (open == std::u16string_view::npos) break;
    const size_t idEnd = marked.find(u"'>", open);
    const size_t close = marked.find(kClose, idEnd);
    unmarked += open - at;
    // Steps over the two characters that end the opening tag, so the marked characters alone give
    // the length.
    const size_t start = idEnd + 2;
    const std::u16string id(marked.substr(open + kOpen.size(), idEnd - open - kOpen.size()));
    // The id is made of digits, so narrowing it character by character loses nothing.
    hits.push_back({std::stoi(std::string(id.begin(), id.end())), static_cast<int32_t>(unmarked),
                    static_cast<int32_t>(close - start)});
    unmarked += close - start;
    at = close + kClose.size();
  }
  return hits;
}

// The stored converted text of markup and its term table, as a package holds them.
struct StoredText {
  std::vector<uint8_t> converted;
  std::vector<uint8_t> termTable;
};
// The term table is taken from the reader that analysed the text, so the two fit each other. Some
// tests pair a text with the table of another call; their texts are built from the same Chinese
// characters.
StoredText Store(std::u16string_view markup, PunctuationMode mode = PunctuationMode::kKeep) {
  CTextIndex reader;
  const CIndexableText converted = reader.Analyse(markup, mode, true);
  return {converted.ToBytes(), reader.GetStringTable().ToImage()};
}

// Gives the tests a local library with one account that may read everything, plus helpers to add
// books, write packages and read them back.
class LocalLibraryDocumentsTest : public orvi::test::WithLocalLibrary {
 protected:
  void SetUp() override {
    WithLocalLibrary::SetUp();
    // The account needs an entry here to read anything: a request of account 77, which has none,
    // is answered with kNoRight.
    m_services.restrictions[kReader] = {true, u"", u""};
  }

  // A book of database 1 with its chapters (entry, type, markup) and their rows.
  AddedBook AddBook(const CString& doi, const std::vector<CBookChapter>& chapters) REQUIRES(CBookStore::GetLock()) {
    // The title holds characters that are special in XML, so a test can see that it comes back
    // exactly as given.
    TestBook book{doi, u"經部/易類", u"易 & <書>", {}};
    for (const CBookChapter& chapter : chapters) {
      // The test book takes the markup second, while CBookChapter has it last. Both are filled by
      // position, so the order matters.
      book.chapters.push_back({chapter.entryName, chapter.markup, chapter.mediaType, chapter.title});
    }
    return AddTestBook(1, book);
  }

  // Writes the package of the book (a global id) of database 1 in the format.
  void WritePackage(int bookId, const CString& doi, PackageFormat format, const std::vector<CBookChapter>& chapters,
                    const std::vector<CBookResource>& resources = {}, const CString& packageType = {})
      REQUIRES(CBookStore::GetLock()) {
    // The package's own title is plain 易 while the row has a longer one, which shows that the book
    // title answered by the library comes from the row.
    CBookPackage package{doi, MakeBookMetadataXml({doi, u"易", {}, {}, {}}), packageType, chapters, resources};
    ASSERT_EQ(WriteBookPackage(package, format, PackagePath(bookId, format)), status::kOk);
  }
  static CString PackagePath(int bookId, PackageFormat format) REQUIRES(CBookStore::GetLock()) {
    // Asks the library for the path, so that the file lies where it will look. The name goes by
    // the book's row within its database, hence the conversion from the global id.
    return Library().GetPackagePath(1, RowOfGlobalId(bookId), format == PackageFormat::kPackFile ? 4 : 1);
  }

  // The account given here is the one the chapter rights are checked for; tests pass another
  // number to ask as somebody else.
  CServerRequest Request(int userId = kReader) {
    CServerRequest request;
    request.SetParam(u"request", u"ZPM_DOCUMENT");
    request.SetParam(u"user", u"token");
    request.SetUser(userId, 1);
    return request;
  }

  // GetMarkedDocument's text, or "(status N)".
  CString Marked(const CString& doi, const CString& expression) REQUIRES(CBookStore::GetLock()) {
    CServerRequest request = Request();
    CString text, mime, bookTitle, chapterTitle;
    const int answer =
        Library().GetMarkedDocument(request, doi, expression, {}, 1, text, mime, bookTitle, chapterTitle);
    // Putting the status into the text lets one comparison cover both outcomes: kBadParameter
    // reads "(status -202)" and kNoRight "(status -5)".
    return answer == status::kOk ? text : FormatText(u"(status %d)", answer);
  }
  // GetDocumentHits's blob as hits, or nullopt with the status in *answer.
  std::optional<CHitList> Hits(const CString& doi, const CString& expression, int* answer = nullptr)
      REQUIRES(CBookStore::GetLock()) {
    CServerRequest request = Request();
    std::unique_ptr<BYTE[]> blob;
    int length = -1;
    const int got = Library().GetDocumentHits(request, doi, expression, {}, blob, length);
    if (answer) *answer = got;
    CHitList hits;
    // nullopt stands for a failed status as well as for a blob that does not parse; a test that
    // must tell them apart passes answer.
    if (got != status::kOk || !HitListFromBlob(&hits, blob.get(), static_cast<size_t>(length))) return std::nullopt;
    // 8 bytes of head and three 32-bit numbers for each hit: no hits make 8 bytes, two hits make
    // 32.
    EXPECT_EQ(length, static_cast<int>(8 + 12 * hits.size()));
    return hits;
  }
  // FetchResource's bytes as text, or "(status N)"; the MIME type in *mime.
  std::string Fetch(const CString& name, CString* mime = nullptr) REQUIRES(CBookStore::GetLock()) {
    std::unique_ptr<BYTE[]> bytes;
    // Starts at -1, so a kOk answer that gave neither bytes nor a length would fail the check
    // below.
    int length = -1;
    CString type;
    const int answer = Library().FetchResource(name, bytes, length, type);
    if (mime) *mime = type;
    if (answer != status::kOk) return "(status " + std::to_string(answer) + ")";
    // Null bytes and length 0 have to go together. A missing entry, a missing part and an empty
    // one therefore all come back as "".
    EXPECT_EQ(bytes == nullptr, length == 0) << name;
    return bytes ? std::string(reinterpret_cast<const char*>(bytes.get()), static_cast<size_t>(length)) : "";
  }

  // Declared before m_scope, which is made from it: members are destroyed in reverse order, so the
  // services outlive the scope that installs them.
  orvi::test::FakeRequestServices m_services;
  ScopedRequestServices m_scope{m_services};
};

TEST_F(LocalLibraryDocumentsTest, APackFileIsReadBeforeTheContainerBesideIt) {
  CScopedLock hold(&CBookStore::GetLock());
  const std::vector<CBookChapter> rows = {{u"c1", kDocumentType, u"乾", kMilestoneMarkup}};
  const AddedBook book = AddBook(u"Y", rows);
  // The package's text differs from the markup given to the rows, so the answer shows which of the
  // two was read.
  WritePackage(book.bookId, u"Y", PackageFormat::kContainer, {{u"c1", kDocumentType, u"乾", u"container"}},
               {{u"c1:s", TextEntryBytes(u"container snippet")}});
  CServerRequest request = Request();
  CString text, mime, bookTitle, chapterTitle;
  ASSERT_EQ(Library().GetDocument(request, u"Y/c1", {}, {}, 1, text, mime, bookTitle, chapterTitle), 0);
  EXPECT_EQ(text, u"container");
  // Type and titles are taken from the chapter's and the book's rows, not from the package.
  EXPECT_EQ(mime, kDocumentType);
  EXPECT_EQ(bookTitle, u"易 & <書>");
  EXPECT_EQ(chapterTitle, u"乾");
  // A suffix after ":" names another entry of the same chapter.
  ASSERT_EQ(Library().GetDocument(request, u"Y/c1:s", {}, {}, 1, text, mime, bookTitle, chapterTitle), 0);
  EXPECT_EQ(text, u"container snippet");

  // The container stays in place, so from here on both files exist and the pack file has to win.
  WritePackage(book.bookId, u"Y", PackageFormat::kPackFile, {{u"c1", kDocumentType, u"乾", u"pack"}});
  ASSERT_EQ(Library().GetDocument(request, u"Y/c1", {}, {}, 1, text, mime, bookTitle, chapterTitle), 0);
  EXPECT_EQ(text, u"pack");
  // The pack file has no "c1:s". The container beside it still does, but a missing entry is not
  // looked up there.
  EXPECT_EQ(Library().GetDocument(request, u"Y/c1:s", {}, {}, 1, text, mime, bookTitle, chapterTitle),
            status::kBadParameter);
}

TEST_F(LocalLibraryDocumentsTest, MarksAndHitBlobsFollowTheChapterType) {
  CScopedLock hold(&CBookStore::GetLock());
  // The converted text and term table that only the chapter "w" needs; its markup is the same, so
  // the positions agree with converter G's.
  const StoredText stored = Store(kMilestoneMarkup);
  const std::vector<CBookChapter> chapters = {
      {u"g", kDocumentType, u"g", kMilestoneMarkup}, {u"f3", kDocument3Type, u"f3", kBigMarkup},
      {u"f4", kDocument4Type, u"f4", kBigMarkup},    {u"w", kWordMarkedType, u"w", kMilestoneMarkup},
      {u"toc", kTocType, u"toc", kMilestoneMarkup},  {u"d2", kDocument2Type, u"d2", kMilestoneMarkup},
      {u"gf", kDocumentType, u"gf", kBigMarkup},
  };
  // Written into both formats, so the different results for "w" come from how the two are read and
  // not from what the test supplies.
  const std::vector<CBookResource> storedEntries = {{u"w:sr", stored.converted},
                                                    {u"__MARKER_MANAGER", stored.termTable}};
  struct Case {
    const char16_t* entry;
    CHitList packHits;       // from the pack file
    CHitList containerHits;  // from the container, which stores no converted text
  };
  // The positions follow from the tags before the text: 17 characters and 天地 give 19 for the
  // milestone form, 8 and 天地 give 10 for the other.
  const Case cases[] = {
      {u"g", {{0, 19, 2}}, {{0, 19, 2}}},   // converter G
      {u"f3", {{0, 10, 2}}, {{0, 10, 2}}},  // converter F
      {u"f4", {{0, 10, 2}}, {{0, 10, 2}}},
      {u"w", {{0, 19, 2}}, {}},  // the stored text and term table
      {u"toc", {}, {}},          // other types stay unmarked
      {u"d2", {}, {}},
      {u"gf", {}, {}},  // G keeps text before the first "sb" for a title
  };
  int bookNumber = 0;
  for (const PackageFormat format : {PackageFormat::kPackFile, PackageFormat::kContainer}) {
    // Each format gets a book of its own; in one book the pack file would hide the container.
    const CString doi = FormatText(u"B%d", ++bookNumber);
    const AddedBook book = AddBook(doi, chapters);
    WritePackage(book.bookId, doi, format, chapters, storedEntries);
    for (const Case& c : cases) {
      const CString chapterDoi = doi + u"/" + c.entry;
      SCOPED_TRACE(chapterDoi.ToUtf8());
      const CHitList& expected = format == PackageFormat::kPackFile ? c.packHits : c.containerHits;
      const CString marked = Marked(chapterDoi, u"玄黃");
      EXPECT_EQ(MarksOf(marked.view()), expected) << marked;
      // The blob gives exactly the ranges and ids of the marks, call after call.
      EXPECT_EQ(Hits(chapterDoi, u"玄黃"), expected);
      EXPECT_EQ(Hits(chapterDoi, u"玄黃"), expected);
      // No expression: the text as stored, and the empty blob.
      const CBookChapter& chapter = *std::find_if(chapters.begin(), chapters.end(),
                                                  [&](const CBookChapter& x) { return x.entryName == c.entry; });
      // Holds for the types that can be marked too: without an expression the markup passes
      // through untouched.
      EXPECT_EQ(Marked(chapterDoi, u""), chapter.markup);
      EXPECT_EQ(Hits(chapterDoi, u""), CHitList{});
    }
  }
}

TEST_F(LocalLibraryDocumentsTest, TheBlobIsWrittenByteForByte) {
  CScopedLock hold(&CBookStore::GetLock());
  const std::vector<CBookChapter> chapters = {{u"c", kDocumentType, u"c", u"<p><sb type='B'/>玄黃，玄</p>"}};
  const AddedBook book = AddBook(u"Y", chapters);
  WritePackage(book.bookId, u"Y", PackageFormat::kContainer, chapters);
  CServerRequest request = Request();
  std::unique_ptr<BYTE[]> blob;
  int length = 0;
  ASSERT_EQ(Library().GetDocumentHits(request, u"Y/c", u"玄", {}, blob, length), 0);
  // All numbers are 32-bit with the low byte first. The tags take 17 characters, so the first 玄
  // stands at 17; 黃 and the comma follow, which puts the second at 20.
  const std::vector<uint8_t> expected = {0, 0, 0, 0, 2,  0, 0, 0,               // flag, count
                                         0, 0, 0, 0, 17, 0, 0, 0, 1, 0, 0, 0,   // {0, 17, 1}
                                         1, 0, 0, 0, 20, 0, 0, 0, 1, 0, 0, 0};  // {1, 20, 1}
  EXPECT_EQ(std::vector<uint8_t>(blob.get(), blob.get() + length), expected);
}

TEST_F(LocalLibraryDocumentsTest, TheNoPunctuationMarkerReadsItsOwnStoredText) {
  CScopedLock hold(&CBookStore::GetLock());
  // ":sr" and ":sr_np" are made from different texts, so the hits show which one was read.
  const std::vector<CBookChapter> chapters = {{u"w", kWordMarkedType, u"w", kPunctuatedMarkup}};
  // Made from the markup without the comma, although the chapter has one. A single two-character
  // hit at 19 can thus come only from ":sr".
  const StoredText plain = Store(kMilestoneMarkup);
  const StoredText dropped = Store(kPunctuatedMarkup, PunctuationMode::kDrop);
  const AddedBook book = AddBook(u"Y", chapters);
  WritePackage(book.bookId, u"Y", PackageFormat::kPackFile, chapters,
               {{u"w:sr", plain.converted}, {u"w:sr_np", dropped.converted}, {u"__MARKER_MANAGER", plain.termTable}});
  EXPECT_EQ(Hits(u"Y/w", u"玄黃"), (CHitList{{0, 19, 2}}));
  // Punctuation dropped: the hit leaves out the mark between its characters.
  EXPECT_EQ(Hits(u"Y/w", u"玄黃≮np=1≯"), (CHitList{{0, 19, 1}, {0, 21, 1}}));
  // One match of two characters becomes two hits with ids 0 and 1, and the marked text has to
  // split it in the same way as the blob.
  EXPECT_EQ(MarksOf(Marked(u"Y/w", u"玄黃≮np=1≯").view()), (CHitList{{0, 19, 1}, {0, 21, 1}}));
}

TEST_F(LocalLibraryDocumentsTest, DamagedEntriesFailCleanly) {
  CScopedLock hold(&CBookStore::GetLock());
  StoredText lying = Store(kMilestoneMarkup);
  // The record claims more position-map pairs than it holds.
  orvi::StoreLE32(lying.converted.data() + 16, 0x7FFFFFFF);
  // A stored text of a longer chapter: its hits reach past this chapter's end.
  const StoredText longer = Store(u"<p><sb type='B'/>天地玄黃玄黃玄黃</p>");
  // The text of "short" has 17 characters of tags and 5 of text, so it ends at 22. The longer
  // text's hits start at 19, 21 and 23: the first fits, the second keeps one character, the third
  // lies outside.
  const std::vector<CBookChapter> chapters = {
      {u"w", kWordMarkedType, u"w", kMilestoneMarkup},
      {u"short", kWordMarkedType, u"short", u"<p><sb type='B'/>天地玄黃玄"},  // cut short
  };
  const AddedBook book = AddBook(u"Y", chapters);
  WritePackage(book.bookId, u"Y", PackageFormat::kPackFile, chapters,
               {{u"w:sr", lying.converted},
                {u"short:sr", longer.converted},
                {u"__MARKER_MANAGER", longer.termTable},
                {u"one", Bytes("\xff")},
                {u"odd", Bytes("\xff\xfe\x41")},
                {u"bom", Bytes("\xff\xfe")}});
  // A damaged converted text costs the chapter its marks only; the chapter's own text is still
  // answered with kOk.
  EXPECT_EQ(Marked(u"Y/w", u"玄黃"), kMilestoneMarkup);
  EXPECT_EQ(Hits(u"Y/w", u"玄黃"), CHitList{});
  // Hits are cut to the chapter: one whole, one cut after its first character, one dropped.
  EXPECT_EQ(Hits(u"Y/short", u"玄黃"), (CHitList{{0, 19, 2}, {1, 21, 1}}));

  // Chapters whose entries cannot be texts, added as rows of the same book.
  for (const char16_t* entry : {u"one", u"odd", u"bom", u"missing"}) {
    // The package is not written again. The first three rows meet the byte entries stored above as
    // resources, and "missing" meets no entry at all.
    ASSERT_GE(Library().AddChapter(1, CString(u"Y/") + entry, kDocumentType, {}, {}, nullptr,
                                   RowOfGlobalId(book.bookId), entry),
              0);
  }
  EXPECT_EQ(Marked(u"Y/one", u"玄"), u"(status -202)");
  EXPECT_EQ(Marked(u"Y/odd", u"玄"), u"(status -202)");
  // Fails with an empty expression too, because the entry is read before the expression matters.
  EXPECT_EQ(Marked(u"Y/missing", u""), u"(status -202)");
  EXPECT_EQ(Marked(u"Y/bom", u"玄"), u"");  // the mark alone is an empty text
  int answer = 0;
  EXPECT_EQ(Hits(u"Y/odd", u"玄", &answer), std::nullopt);
  EXPECT_EQ(answer, status::kBadParameter);
}

TEST_F(LocalLibraryDocumentsTest, UnknownChaptersAndMissingPackagesAnswerBadParameter) {
  CScopedLock hold(&CBookStore::GetLock());
  const std::vector<CBookChapter> chapters = {{u"c", kDocumentType, u"c", kMilestoneMarkup}};
  const AddedBook book = AddBook(u"Y", chapters);
  // This book has its rows but no file, so the lookup succeeds and only opening the package fails.
  AddBook(u"NoPackage", chapters);
  WritePackage(book.bookId, u"Y", PackageFormat::kContainer, chapters);
  // In turn: a chapter the book does not have, a book that does not exist, an empty reference, and
  // a book without a package.
  for (const char16_t* doi : {u"Y/other", u"Z/c", u"", u"NoPackage/c"}) {
    EXPECT_EQ(Marked(doi, u"玄"), u"(status -202)") << CString(doi);
    EXPECT_EQ(Hits(doi, u"玄"), std::nullopt) << CString(doi);
  }
  // A damaged package does not open.
  m_fs.PutFile(PackagePath(book.bookId, PackageFormat::kPackFile).ToUtf8(), "not a pack file");
  EXPECT_EQ(Marked(u"Y/c", u"玄"), u"(status -202)");
}

// How many lines of the log hold the text.
int LinesHolding(const std::string& log, const std::string& text) {
  int lines = 0;
  for (size_t start = 0; start < log.size();) {
    // A last line without a line break ends at the log's end; without the minimum, the position
    // "not found" would be used as its end.
    const size_t end = std::min(log.find('\n', start), log.size());
    // A line counts once, however often the text occurs in it.
    if (log.substr(start, end - start).find(text) != std::string::npos) ++lines;
    start = end + 1;
  }
  return lines;
}

// A package that cannot be read answers -202 as before; the store names the file, the cause and
// its code beside, and the log once however often it is asked. Another book still reads.
TEST_F(LocalLibraryDocumentsTest, APackageThatCannotBeReadIsNamedWithItsCause) {
  // The first three kinds change the stored file; the last leaves it whole and has the file system
  // refuse it.
  enum class Damage { kCutInHalf, kRandomBytes, kMissing, kMayNotBeRead };
  struct Case {
    PackageFormat format;
    Damage damage;
    // The code kept in the package fault. The read itself answers kBadParameter for each of these
    // cases.
    int code;
    const char* cause;  // in the cause's text
  };
  CScopedLock hold(&CBookStore::GetLock());
  const std::vector<CBookChapter> chapters = {{u"c", kDocumentType, u"c", kMilestoneMarkup}};
  const AddedBook other = AddBook(u"Z", chapters);
  WritePackage(other.bookId, u"Z", PackageFormat::kContainer, chapters);
  int number = 0;
  // An empty cause is found in any text, so those cases check only the code and the path. Damaged
  // content, a missing file and a refused one each have their own code.
  const Case cases[] = {
      {PackageFormat::kContainer, Damage::kCutInHalf, status::kSystemFileWrong, ""},
      {PackageFormat::kContainer, Damage::kRandomBytes, status::kSystemFileWrong, ""},
      {PackageFormat::kPackFile, Damage::kCutInHalf, status::kSystemFileWrong, ""},
      {PackageFormat::kPackFile, Damage::kRandomBytes, status::kSystemFileWrong, ""},
      {PackageFormat::kContainer, Damage::kMissing, status::kFileNotFound, ""},
      {PackageFormat::kContainer, Damage::kMayNotBeRead, status::kCacheFileFailed, "Permission denied"},
      {PackageFormat::kPackFile, Damage::kMayNotBeRead, status::kCacheFileFailed, "Permission denied"},
  };
  for (const Case& damaged : cases) {
    // A new book for each case gives a new path, so lines that earlier cases logged do not count
    // towards this one.
    const CString doi = FormatText(u"Y%d", ++number);
    SCOPED_TRACE(doi.ToUtf8());
    const AddedBook book = AddBook(doi, chapters);
    WritePackage(book.bookId, doi, damaged.format, chapters, {{u"pic", Bytes("picture")}});
    const std::string path = PackagePath(book.bookId, damaged.format).ToUtf8();
    const std::string whole = m_fs.GetFile(path).value();
    switch (damaged.damage) {
      case Damage::kCutInHalf: m_fs.PutFile(path, whole.substr(0, whole.size() / 2)); break;
      // Keeps the file's size, so that only the content is wrong, unlike the case that is cut in
      // half.
      case Damage::kRandomBytes: m_fs.PutFile(path, std::string(whole.size(), '\x5a')); break;
      case Damage::kMissing: ASSERT_TRUE(m_fs.Delete(path).ok()); break;
      case Damage::kMayNotBeRead: break;
    }
    // Put in place after the package has been written and damaged. It lasts for one round, so the
    // next case can write its package again.
    orvi::test::ReadOnlyFileSystem denied(m_fs);
    if (damaged.damage == Damage::kMayNotBeRead) denied.DenyPath(path);
    orvi::ScopedFileSystem scope(denied);

    // Cleared before each read, so that a fault found afterwards must have been set by that read.
    Library().ClearPackageFault();
    EXPECT_EQ(Marked(doi + u"/c", u"玄"), u"(status -202)");
    const CBookPackageFault fault = Library().GetPackageFault();
    EXPECT_EQ(fault.code, damaged.code);
    EXPECT_EQ(fault.path.ToUtf8(), path);
    EXPECT_NE(fault.cause.Text().ToUtf8().find(damaged.cause), std::string::npos) << fault.cause.Text();
    // Every read of the book says the same, and the log says it once.
    Library().ClearPackageFault();
    EXPECT_EQ(Hits(doi + u"/c", u"玄"), std::nullopt);
    EXPECT_EQ(Library().GetPackageFault().path.ToUtf8(), path);
    Library().ClearPackageFault();
    // The result is not looked at; what counts is that a resource read names the same package as
    // the chapter reads do.
    Fetch(doi + u"/pic");
    EXPECT_EQ(Library().GetPackageFault().path.ToUtf8(), path);
    // Three reads have failed by now, for marks, hits and a resource, and one line is expected for
    // them together.
    EXPECT_EQ(LinesHolding(Logged(), path), 1) << Logged();
    EXPECT_NE(Logged().find(FormatText(u"(%d)", damaged.code).ToUtf8()), std::string::npos) << Logged();

    // The other book reads, and a read that succeeds leaves no fault.
    Library().ClearPackageFault();
    // Read under the same file system and after the failures, which shows that a fault of one book
    // does not stop another.
    EXPECT_EQ(MarksOf(Marked(u"Z/c", u"玄").view()), (CHitList{{0, 19, 1}}));
    EXPECT_EQ(Library().GetPackageFault().code, status::kOk);
  }
}

// A missing entry or a book the library does not hold is no package's fault.
TEST_F(LocalLibraryDocumentsTest, AMissingEntryOrBookNamesNoPackage) {
  CScopedLock hold(&CBookStore::GetLock());
  const std::vector<CBookChapter> chapters = {{u"c", kDocumentType, u"c", kMilestoneMarkup}};
  const AddedBook book = AddBook(u"Y", chapters);
  WritePackage(book.bookId, u"Y", PackageFormat::kContainer, chapters);
  Library().ClearPackageFault();
  // The package of "Y" is whole, so an unknown chapter is the request's mistake and must leave the
  // fault empty.
  EXPECT_EQ(Marked(u"Y/other", u"玄"), u"(status -202)");
  EXPECT_EQ(Marked(u"X/c", u"玄"), u"(status -202)");
  // A missing resource is not even a failed status: it comes back as kOk without bytes.
  EXPECT_EQ(Fetch(u"Y/nothing"), "");
  EXPECT_EQ(Library().GetPackageFault().code, status::kOk);
  // Package file names start with "P_", as in P_00000000, so its absence shows that no package was
  // logged.
  EXPECT_EQ(Logged().find("P_"), std::string::npos) << Logged();
}

TEST_F(LocalLibraryDocumentsTest, TheAccountsClassesDecideWhichChaptersItReads) {
  CScopedLock hold(&CBookStore::GetLock());
  const std::vector<CBookChapter> chapters = {{u"a", kDocumentType, u"a", kMilestoneMarkup},
                                              {u"b", kDocumentType, u"b", kMilestoneMarkup}};
  const AddedBook book = AddBook(u"Y", chapters);
  WritePackage(book.bookId, u"Y", PackageFormat::kContainer, chapters);
  // Takes away the right to everything and leaves the account one class, 易; the chapters it may
  // read are then those listed for that class.
  m_services.restrictions[kReader] = {false, u"易", u""};
  // Lists only the first chapter, "a". Both chapters lie in the same book and package, so the
  // different answers come from the right of the single chapter.
  m_services.visible[u"易"] = {book.chapterIds[0]};
  EXPECT_EQ(MarksOf(Marked(u"Y/a", u"玄").view()), (CHitList{{0, 19, 1}}));
  EXPECT_EQ(Marked(u"Y/b", u"玄"), u"(status -5)");
  int answer = 0;
  EXPECT_EQ(Hits(u"Y/b", u"玄", &answer), std::nullopt);
  EXPECT_EQ(answer, status::kNoRight);
  CServerRequest request = Request();
  request.SetParam(u"expr2", u"玄");
  // Only whether there is a context matters here. For a chapter the account may not read, the
  // answer is an empty text and not a status.
  EXPECT_NE(Library().ChapterContextXml(request, 1, u"Y/a", kDocumentType), CString());
  EXPECT_EQ(Library().ChapterContextXml(request, 1, u"Y/b", kDocumentType), CString());
  // An account nobody has reads nothing.
  CServerRequest stranger = Request(77);
  CString text, mime, bookTitle, chapterTitle;
  // The chapter is the one the other account could read, so the refusal is due to the account
  // alone.
  EXPECT_EQ(Library().GetDocument(stranger, u"Y/a", {}, {}, 1, text, mime, bookTitle, chapterTitle), status::kNoRight);
  // A refused read leaves the output text as it was, which here is empty.
  EXPECT_EQ(text, CString());
}

}  // namespace

namespace {

// Uses the same account, services and helpers as the document tests and adds a short way to set up
// one book with resources.
class LocalLibraryResourcesTest : public LocalLibraryDocumentsTest {
 protected:
  // Book "P" of database 1 with one chapter and a package of the format holding resources.
  int AddPictureBook(PackageFormat format, const std::vector<CBookResource>& resources, const CString& packageType = {})
      REQUIRES(CBookStore::GetLock()) {
    const std::vector<CBookChapter> chapters = {{u"c", kDocumentType, u"c", kMilestoneMarkup}};
    const AddedBook book = AddBook(u"P", chapters);
    WritePackage(book.bookId, u"P", format, chapters, resources, packageType);
    // The global id, which PackagePath and WritePackage expect when a test goes on to work with
    // this book's files.
    return book.bookId;
  }
};

TEST_F(LocalLibraryResourcesTest, PartsOfResourceEntries) {
  CScopedLock hold(&CBookStore::GetLock());
  // Part 3 is stored before part 0, so a lookup by place instead of by number would give the wrong
  // bytes.
  const std::vector<uint8_t> pages = MakePartTable({{3, Bytes("III")}, {0, Bytes("zero")}});
  std::vector<uint8_t> damaged = pages;
  // Overwrites the start of a valid table with the largest 32-bit number; the entry itself keeps
  // its few bytes.
  orvi::StoreLE32(damaged.data(), 0xFFFFFFFF);
  AddPictureBook(PackageFormat::kContainer, {{u"pages", pages}, {u"pic", Bytes("PIC")}, {u"bad", damaged}});
  struct Case {
    const char16_t* name;
    std::string bytes;
  };
  // An entry or part that is missing from a known book gives "", while an unknown book gives a
  // status, with or without a part number.
  const Case cases[] = {
      {u"P/pages#3", "III"},
      {u"P/pages#x", "zero"},  // a part text that is no number is part 0
      {u"P/pages#0", "zero"},
      {u"P/pages#9", ""},   // no such part
      {u"P/pages#-1", ""},  // a negative part asks for nothing
      {u"P/pic", "PIC"},
      {u"P/pages", std::string(pages.begin(), pages.end())},
      {u"P/none", ""},
      {u"P/none#3", ""},
      {u"P/bad#3", ""},  // a table larger than its entry
      {u"Q/pic", "(status -202)"},
      {u"Q/pic#3", "(status -202)"},
      {u"", "(status -202)"},
  };
  for (const Case& c : cases) {
    CString mime;
    EXPECT_EQ(Fetch(c.name, &mime), c.bytes) << CString(c.name);
    // The type is checked for successful reads only. That includes the empty ones: "P/pages#9" and
    // "P/none" have no bytes but still have a type.
    if (!c.bytes.starts_with("(")) {
      EXPECT_EQ(mime, u"image/tif") << CString(c.name);
    }
  }
}

TEST_F(LocalLibraryResourcesTest, TextOnlyContainersKeepTheirPicturesBeside) {
  CScopedLock hold(&CBookStore::GetLock());
  // The package type makes the library look for pictures in a second file. The "pic" stored here
  // must not be answered, and its bytes say where they came from if it is.
  const int bookId = AddPictureBook(
      PackageFormat::kContainer,
      {{u"pic", Bytes("text package")}, {u"__GAIJI01", Bytes("glyph")}, {u"__gaiji02", Bytes("small glyph")}},
      kPackageTypeText);
  EXPECT_EQ(Fetch(u"P/pic"), "(status -202)");  // the image package is missing
  // Names that begin with the glyph prefix are the exception and are read from the text package,
  // so they work without the second file.
  EXPECT_EQ(Fetch(u"P/__GAIJI01"), "glyph");
  const CString image = ImagePackagePath(PackagePath(bookId, PackageFormat::kContainer));
  EXPECT_EQ(image, u"/lib/storage/dbBook1/package/P_00000000.image");
  const CBookPackage pictures{u"P",
                              MakeBookMetadataXml({u"P", u"P", {}, {}, {}}),
                              {},
                              {},
                              {{u"pic", Bytes("image package")}, {u"pages", MakePartTable({{1, Bytes("one")}})}}};
  // Written at the path checked above, where the library expects the pictures of this book.
  ASSERT_EQ(WriteBookPackage(pictures, PackageFormat::kContainer, image), status::kOk);
  EXPECT_EQ(Fetch(u"P/pic"), "image package");
  // The part is cut from the entry after the package has been chosen, so part numbers work in the
  // image package too.
  EXPECT_EQ(Fetch(u"P/pages#1"), "one");
  EXPECT_EQ(Fetch(u"P/__GAIJI01"), "glyph");  // glyphs stay in the text package
  // The prefix is matched without regard to letter case.
  EXPECT_EQ(Fetch(u"P/__gaiji02"), "small glyph");
  EXPECT_EQ(Fetch(u"P/__GAIJ"), "");  // too short for the prefix: looked up in the image package

  // A pack file is read itself whatever its type says.
  WritePackage(bookId, u"P", PackageFormat::kPackFile, {}, {{u"pic", Bytes("pack file")}}, kPackageTypeText);
  EXPECT_EQ(Fetch(u"P/pic"), "pack file");
}

TEST_F(LocalLibraryResourcesTest, AFailedBookLookupNeverReadsAnotherBooksPackage) {
  CScopedLock hold(&CBookStore::GetLock());
  const std::vector<CBookChapter> chapters = {{u"c", kDocumentType, u"c", kMilestoneMarkup}};
  const AddedBook book = AddBook(u"A", chapters);
  WritePackage(book.bookId, u"A", PackageFormat::kContainer, chapters);
  // A chapter row whose book DOI no book has.
  ASSERT_GE(
      Library().AddChapter(1, u"X/c", kDocumentType, {}, {}, &chapters[0].markup, RowOfGlobalId(book.bookId), u"c"), 0);
  // The packages that -202 and -1 would name when read as rows.
  for (const int status : {status::kBadParameter, -1}) {
    // Puts a package exactly where a failed lookup would lead if its negative status were used as
    // a book id. If that happened, the fetch at the end would answer "another book".
    WritePackage(MakeGlobalId(1, RowOfGlobalId(status)), u"X", PackageFormat::kContainer, chapters,
                 {{u"pic", Bytes("another book")}});
  }
  CServerRequest request = Request();
  request.SetParam(u"expr2", EncodeLetterHex(u"玄黃"));
  EXPECT_EQ(Library().ChapterContextXml(request, 1, u"X/c", kDocumentType), CString());
  // The same request works for a sound chapter, so the empty answer for "X/c" comes from the
  // failed lookup and not from the request.
  EXPECT_NE(Library().ChapterContextXml(request, 1, u"A/c", kDocumentType), CString());
  EXPECT_EQ(Fetch(u"X/pic"), "(status -202)");
}

TEST_F(LocalLibraryResourcesTest, ReadingNeverWritesAPackage) {
  CScopedLock hold(&CBookStore::GetLock());
  const StoredText stored = Store(kMilestoneMarkup);
  const std::vector<CBookChapter> chapters = {{u"w", kWordMarkedType, u"w", kMilestoneMarkup}};
  // Everything a read could want to convert or build is already supplied, and both packages are
  // written before the file system is closed to writing.
  const std::vector<CBookResource> resources = {{u"w:sr", stored.converted},
                                                {u"__MARKER_MANAGER", stored.termTable},
                                                {u"pages", MakePartTable({{1, Bytes("one")}})}};
  const AddedBook book = AddBook(u"P", chapters);
  const AddedBook other = AddBook(u"Q", chapters);
  WritePackage(book.bookId, u"P", PackageFormat::kPackFile, chapters, resources);
  WritePackage(other.bookId, u"Q", PackageFormat::kContainer, chapters, resources, kPackageTypeText);
  // From here on opening a file for writing is refused and counted, while reading goes through to
  // the files written above.
  orvi::test::ReadOnlyFileSystem readOnly(m_fs);
  orvi::ScopedFileSystem scope(readOnly);
  // A container package stores no converted text: its word-marked chapter stays unmarked.
  for (const auto& [doi, hits] : {std::pair{u"P/w", CHitList{{0, 19, 2}}}, std::pair{u"Q/w", CHitList{}}}) {
    EXPECT_EQ(MarksOf(Marked(doi, u"玄黃").view()), hits) << CString(doi);
    EXPECT_EQ(Hits(doi, u"玄黃"), hits);
    // The context is asked for as well, since it reads the chapter by another way than the marks
    // and the hits.
    CServerRequest request = Request();
    request.SetParam(u"expr2", EncodeLetterHex(u"玄黃"));
    EXPECT_NE(Library().ChapterContextXml(request, 1, doi, kWordMarkedType), CString());
  }
  EXPECT_EQ(Fetch(u"P/pages#1"), "one");
  EXPECT_EQ(Fetch(u"Q/pages#1"), "(status -202)");  // text-only, with no image package
  // Checked through the counter because a read might carry on after a refused write and still give
  // the right answer.
  EXPECT_EQ(readOnly.RefusedOpens(), 0);
}

}  // namespace

namespace {

using LocalLibraryContextTest = LocalLibraryDocumentsTest;

// The word before the hit tells which text was used: 序 for a stored snippet text, 天地 for the
// chapter itself.
TEST_F(LocalLibraryContextTest, SnippetsOfEveryType) {
  CScopedLock hold(&CBookStore::GetLock());
  // Chapter texts hold 天地 before the hit; snippet texts hold 序.
  constexpr char16_t kSnippet[] = u"<p><sb type='B'/>序玄黃</p>";
  const StoredText snippet = Store(kSnippet);
  const std::vector<CBookChapter> chapters = {
      {u"g", kDocumentType, u"g", kMilestoneMarkup},   {u"gs", kDocumentType, u"gs", kMilestoneMarkup},
      {u"f", kDocument3Type, u"f", kBigMarkup},        {u"fs", kDocument4Type, u"fs", kBigMarkup},
      {u"w", kWordMarkedType, u"w", kMilestoneMarkup}, {u"ws", kWordMarkedType, u"ws", kMilestoneMarkup},
      {u"toc", kTocType, u"toc", kMilestoneMarkup},
  };
  // One term table serves the whole package; it is made from the snippet, as the converted texts
  // stored below are.
  std::vector<CBookResource> resources = {{u"__MARKER_MANAGER", snippet.termTable}};
  // Only these three chapters get a snippet text and its converted form. "g", "f" and "w" have
  // neither and must fall back to the chapter text.
  for (const char16_t* entry : {u"gs", u"fs", u"ws"}) {
    resources.push_back({CString(entry) + u":s", TextEntryBytes(kSnippet)});
    resources.push_back({CString(entry) + u":s_sr", snippet.converted});
  }
  constexpr char16_t kChapterHit[] =
      u"<context><item page='' row=''>天地<orvi.emphersize>玄黃</orvi.emphersize></item></context>";
  constexpr char16_t kSnippetHit[] =
      u"<context><item page='' row=''>序<orvi.emphersize>玄黃</orvi.emphersize></item></context>";
  struct Case {
    const char16_t* entry;
    const char16_t* type;
    const char16_t* pack;       // from a pack file
    const char16_t* container;  // from a container, which holds no snippet texts
  };
  // A table of contents gives no context at all, not even an empty element, in either format.
  const Case cases[] = {
      {u"g", kDocumentType, kChapterHit, kChapterHit},
      {u"gs", kDocumentType, kSnippetHit, kChapterHit},  // a snippet text takes the term-table path
      {u"f", kDocument3Type, kChapterHit, kChapterHit},
      {u"fs", kDocument4Type, kSnippetHit, kChapterHit},
      {u"w", kWordMarkedType, kChapterHit, kChapterHit},
      {u"ws", kWordMarkedType, kSnippetHit, kChapterHit},
      {u"toc", kTocType, u"", u""},
  };
  int bookNumber = 0;
  for (const PackageFormat format : {PackageFormat::kPackFile, PackageFormat::kContainer}) {
    const CString doi = FormatText(u"B%d", ++bookNumber);
    const AddedBook book = AddBook(doi, chapters);
    WritePackage(book.bookId, doi, format, chapters, resources);
    CServerRequest request = Request();
    // The expression goes into this parameter in letter-hex form, not as plain text.
    request.SetParam(u"expr2", EncodeLetterHex(u"玄黃"));
    for (const Case& c : cases) {
      EXPECT_EQ(Library().ChapterContextXml(request, 1, doi + u"/" + c.entry, c.type),
                format == PackageFormat::kPackFile ? c.pack : c.container)
          << doi << "/" << CString(c.entry);
    }
    // The scope chooses the kind of snippets: no title holds the hit.
    request.SetParam(u"scope", u"title");
    // The type can have snippets but nothing was found, so the answer is an empty element, unlike
    // the empty text for the table of contents.
    EXPECT_EQ(Library().ChapterContextXml(request, 1, doi + u"/g", kDocumentType), u"<context></context>");
  }
}

}  // namespace

namespace {

TEST_F(LocalLibraryResourcesTest, PackagesNamedInAnotherLetterCaseAreFound) {
  CScopedLock hold(&CBookStore::GetLock());
  const int bookId = AddPictureBook(PackageFormat::kPackFile, {{u"pic", Bytes("pack file")}});
  const std::string path = PackagePath(bookId, PackageFormat::kPackFile).ToUtf8();
  const std::string bytes = *m_fs.GetFile(path);
  // The file under its usual name has to go first, or the fetch could succeed without trying
  // another letter case.
  ASSERT_TRUE(orvi::GetFileSystem().Delete(path));
  m_fs.PutFile("/lib/storage/dbBook1/package/p_00000000.PKG2", bytes);
  EXPECT_EQ(Fetch(u"P/pic"), "pack file");
}

}  // namespace
