/*
 * Writes a sample book in both package formats on an in-memory file system and reads it back
 * through each format's own reader, then tests the builders beneath the writer by themselves. The
 * parameterised tests share one path: SampleBook, WriteBookPackage, then OpenWritten, whose result
 * hides which format was written. They also cover a failing write and a refused book, where the
 * folder must look as it did before. The plain tests fix exact bytes or exact markup for the entry
 * list, the pack file's buckets, the part table, the chapter markup, the table of contents and the
 * metadata record.
 */
#include "tools/book_package/book_package.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "common/status_codes.h"
#include "common/xml_access.h"
#include "platform/byte_order.h"
#include "platform/utf.h"
#include "service/library/index_text_converter.h"
#include "service/library/markup_fixtures_for_tests.h"
#include "service/library/metadata_field_map.h"
#include "storage/containers/pack_file.h"
#include "storage/containers/store_item_helpers.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "tools/book_package/package_writers.h"

namespace {

using orvi::Utf16ToUtf8;
using orvi::test::WithFaultFileSystem;

// A view made from a plain literal ends at the first zero byte, so a caller with zero bytes in its
// data passes a std::string with an explicit length, as SampleBook does for its first resource.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A small book with a hostile title, two chapters and two resources.
CBookPackage SampleBook() {
  // The DOI here and the one inside the record must agree, or MakePackageEntries refuses the book.
  // Tests that need an unsound book start from this one and change a single thing.
  CBookPackage book;
  book.doi = u"lunyu";
  // The five values are DOI, title, creator, class and sort text. The title holds both kinds of
  // quotes, angle brackets and an ampersand, so a missed escape shows up when the record is parsed
  // again.
  book.metadataXml = MakeBookMetadataXml({u"lunyu", u"論語 <'\"&>", u"孔子弟子", u"經部", u"lunyu"});
  book.packageType = kPackageTypeText;
  book.chapters = {
      {u"c1", kMediaDocument, u"學而第一 & \"序\"", MakeChapterMarkup(u"學而第一", {u"子曰：「學而時習之。」"})},
      {u"toc", kMediaToc, u"目錄", u"<toc/>"},
  };
  book.resources = {
      {u"__GAIJI01", Bytes(std::string("\x00\x01\xFF", 3))},
      {u"pages", MakePartTable({{3, Bytes("III")}, {0, Bytes("zero")}})},
  };
  return book;
}

// Reads one entry's bytes from a written package; nullopt when the entry is missing.
using EntryReader = std::function<std::optional<std::vector<uint8_t>>(const CString& name)>;

// The returned function owns the open pack or store through a shared_ptr, so the file stays open
// as long as the reader lives. A unique_ptr would not do, since std::function needs a callable it
// can copy. The checks are EXPECT and not ASSERT because ASSERT returns without a value and so
// needs a void function.
EntryReader OpenWritten(PackageFormat format, const CString& path) {
  if (format == PackageFormat::kPackFile) {
    auto pack = std::make_shared<CPackFile>();
    EXPECT_TRUE(pack->Open(path));
    return [pack](const CString& name) -> std::optional<std::vector<uint8_t>> {
      std::unique_ptr<CByteBlock> block = pack->ReadEntry(name);
      if (!block) return std::nullopt;
      return std::vector<uint8_t>(block->data.get(), block->data.get() + block->length);
    };
  }
  std::shared_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
  EXPECT_TRUE(store->Open(path, OPEN_READ));
  return [store](const CString& name) -> std::optional<std::vector<uint8_t>> {
    std::unique_ptr<CByteBlock> block = ReadStoreItemBlock(store.get(), name);
    if (!block) return std::nullopt;
    return std::vector<uint8_t>(block->data.get(), block->data.get() + block->length);
  };
}

struct FormatCase {
  const char* name;
  PackageFormat format;
  const char16_t* path;
  int failingWrite;  // a write past the file's creation
};
// Found by googletest through argument-dependent lookup; without it a failure would show the
// parameter as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class BookPackageWriteTest : public WithFaultFileSystem, public ::testing::WithParamInterface<FormatCase> {
 protected:
  // The folder is there before each test, which is why the tests that list the tree expect "/out/"
  // even when nothing was written.
  void SetUp() override { m_fs.PutFolder("/out"); }
};

TEST_P(BookPackageWriteTest, EveryEntryReadsBackThroughTheReaders) {
  const CBookPackage book = SampleBook();
  ASSERT_EQ(WriteBookPackage(book, GetParam().format, GetParam().path), status::kOk);
  const EntryReader read = OpenWritten(GetParam().format, GetParam().path);

  // The expected list comes from the same builder the writer's input is checked with, so this loop
  // shows that the file keeps the entries, not that they are right. The checks after it tie two of
  // them to the book itself.
  std::vector<CPackageEntry> expected;
  ASSERT_EQ(MakePackageEntries(book, &expected), status::kOk);
  // Two chapters and two resources, and three entries for the type, the metadata record and the
  // manifest: 2 + 2 + 3 = 7.
  ASSERT_EQ(expected.size(), 7u);
  for (const CPackageEntry& entry : expected) {
    // An empty optional equals no vector, so a missing entry fails here even if the expected bytes
    // are empty.
    EXPECT_EQ(read(entry.name), entry.bytes) << Utf16ToUtf8(entry.name);
  }
  EXPECT_EQ(read(u"c1").value_or(std::vector<uint8_t>{}), TextEntryBytes(book.chapters[0].markup));
  EXPECT_EQ(read(u"pages").value_or(std::vector<uint8_t>{}), book.resources[1].bytes);
  // The sample has no chapter of this name, so the reader must report it missing instead of giving
  // some other entry.
  EXPECT_FALSE(read(u"c2").has_value());
}

TEST_P(BookPackageWriteTest, TheImportReadsTheManifestAndTheRecord) {
  const CBookPackage book = SampleBook();
  ASSERT_EQ(WriteBookPackage(book, GetParam().format, GetParam().path), status::kOk);
  const EntryReader read = OpenWritten(GetParam().format, GetParam().path);
  // Text entries are UTF-16LE behind the two-byte mark FF FE. The mark is skipped and the rest
  // counted in units: 10 bytes give (10 - 2) / 2 = 4 units.
  auto text = [&](const CString& name) {
    const std::vector<uint8_t> bytes = read(name).value_or(std::vector<uint8_t>{});
    EXPECT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    return CString(orvi::LoadUtf16LE(bytes.data() + 2, (bytes.size() - 2) / 2));
  };
  EXPECT_EQ(text(u"__OKB.TYPE"), CString(kPackageTypeText));

  const CXmlDocumentPtr metadata = LoadXmlString(text(u"metadata").view());
  ASSERT_NE(metadata, nullptr);
  const CXmlNode element = metadata->SelectSingleNode(u"//book/metadata");
  EXPECT_EQ(element.GetAttribute(u"DOI"), CString(u"lunyu"));
  // The title comes back exactly as SampleBook gave it, so escaping on the way out and parsing on
  // the way in cancel each other.
  EXPECT_EQ(SelectNodeText(element, u"title"), CString(u"論語 <'\"&>"));

  const CXmlDocumentPtr manifest = LoadXmlString(text(u"manifest").view());
  ASSERT_NE(manifest, nullptr);
  const std::vector<CXmlNode> items = manifest->SelectNodes(u"//manifest/item");
  // The manifest lists the two chapters in book order; the two resources are in the package but
  // not in the manifest.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].GetAttribute(u"id"), CString(u"c1"));
  EXPECT_EQ(items[0].GetAttribute(u"media-type"), CString(kMediaDocument));
  EXPECT_EQ(items[0].GetAttribute(u"title"), CString(u"學而第一 & \"序\""));
  EXPECT_EQ(items[1].GetAttribute(u"id"), CString(u"toc"));
  EXPECT_EQ(items[1].GetAttribute(u"media-type"), CString(kMediaToc));
}

TEST_P(BookPackageWriteTest, AFailedWriteLeavesTheOldFile) {
  m_fs.PutFile(Utf16ToUtf8(GetParam().path), "old");
  // The write to fail differs by format: the fourth for the container, the first for the pack
  // file. When changing how a format is written, check that its number still falls inside the
  // writing of the file.
  m_fs.FailCallsFrom(orvi::test::FsCall::kWrite, GetParam().failingWrite);
  EXPECT_EQ(WriteBookPackage(SampleBook(), GetParam().format, GetParam().path), status::kFailed);
  // The injected failures end here, before the state left behind is looked at.
  m_fs.Heal();
  EXPECT_EQ(m_fs.GetFile(Utf16ToUtf8(GetParam().path)), "old");
  // Comparing the whole tree, not just the old file, also catches a partly written file left under
  // another name.
  EXPECT_EQ(m_fs.ListTree(), (std::vector<std::string>{"/out/", Utf16ToUtf8(GetParam().path)}));
}

TEST_P(BookPackageWriteTest, AnUnsoundBookWritesNothing) {
  CBookPackage book = SampleBook();
  // The record was made for "lunyu", so the two DOIs now differ. The refusal has to come before
  // the file system is touched, which the tree check below shows.
  book.doi = u"other";
  EXPECT_EQ(WriteBookPackage(book, GetParam().format, GetParam().path), status::kBadParameter);
  EXPECT_EQ(m_fs.ListTree(), std::vector<std::string>{"/out/"});
}

INSTANTIATE_TEST_SUITE_P(Formats, BookPackageWriteTest,
                         ::testing::Values(FormatCase{"container", PackageFormat::kContainer, u"/out/b.pkg", 4},
                                           FormatCase{"pack file", PackageFormat::kPackFile, u"/out/b.pkg2", 1}),
                         [](const auto& info) {
                           // The suffix is spelled out because googletest takes only letters,
                           // digits and underscores in test names, and the case name "pack file"
                           // has a blank.
                           return info.param.format == PackageFormat::kContainer ? std::string("Container")
                                                                                 : std::string("PackFile");
                         });

TEST(BookPackageTest, PackFileBucketsHoldNamesOfOneHash) {
  // "b", "aab" and "中中b" hash alike (an odd length hashes its last unit); "ab" and "中" do not.
  const std::vector<CPackageEntry> entries = {
      {u"b", Bytes("1")}, {u"ab", Bytes("2")}, {u"aab", Bytes("3")}, {u"中", Bytes("4")}, {u"中中b", Bytes("55")}};
  orvi::test::FaultFileSystem fs;
  // Declared after fs, so it is destroyed first and the replaced file system never outlives its
  // object.
  orvi::ScopedFileSystem scope(fs);
  const std::vector<uint8_t> bytes = MakePackFileBytes(entries);
  fs.PutFile("/p.pkg2", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  CPackFile pack;
  ASSERT_TRUE(pack.Open(u"/p.pkg2"));
  // The count is of entries, not of buckets: five entries share three buckets, with "b", "aab" and
  // "中中b" in one of them. Reading each by name shows that the lookup compares names within a
  // bucket and does not stop at the hash.
  EXPECT_EQ(pack.GetEntryCount(), 5);
  for (const CPackageEntry& entry : entries) {
    std::unique_ptr<CByteBlock> block = pack.ReadEntry(entry.name);
    ASSERT_NE(block, nullptr) << Utf16ToUtf8(entry.name);
    EXPECT_EQ(std::vector<uint8_t>(block->data.get(), block->data.get() + block->length), entry.bytes);
  }
  // The word at byte 16 grows by 20 for each bucket, so 60 proves that equal hashes were gathered.
  // One bucket per name would give 100.
  EXPECT_EQ(orvi::LoadLE32(bytes.data() + 16), 20u * 3);  // three hash values, three buckets
}

// The fixtures that tools/make_pack_fixtures.py writes from the format page alone: their entries,
// written again in their directory's order, give the same bytes.
TEST(BookPackageTest, PackFilesMatchTheIndependentWriter) {
  for (const char* fixture : {"pack_small.pkg2", "pack_sample.pkg2"}) {
    const std::string path = orvi::test::SourceDir() + "/storage/containers/testdata/" + fixture;
    CPackFile pack;
    ASSERT_TRUE(pack.Open(CString::FromUtf8(path))) << fixture;
    std::vector<CPackageEntry> entries;
    for (int i = 0; i < pack.GetEntryCount(); ++i) {
      // Added before the length is looked at, so an empty entry keeps its place in the list and is
      // written again with no bytes. Skipping it altogether would change the directory and the
      // comparison would fail.
      entries.push_back({pack.GetEntryName(i), {}});
      if (pack.GetEntryAt(i).dataLength == 0) continue;  // an empty entry reads as missing
      std::unique_ptr<CByteBlock> block = pack.ReadEntry(pack.GetEntryName(i));
      ASSERT_NE(block, nullptr) << fixture << " " << i;
      entries.back().bytes.assign(block->data.get(), block->data.get() + block->length);
    }
    // Guards against a fixture that opens but holds nothing, for which the loop above would check
    // nothing.
    EXPECT_GT(entries.size(), 0u) << fixture;
    const std::vector<uint8_t> bytes = MakePackFileBytes(entries);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), orvi::test::ReadFileBytes(path)) << fixture;
  }
}

TEST(BookPackageTest, UnsoundBooksAreRefused) {
  struct Case {
    const char* name;
    // Gets a fresh sample book and breaks one rule in it, so a refusal can be put down to that
    // rule alone.
    std::function<void(CBookPackage*)> spoil;
  };
  // One unit over the limit. The end of this test uses a name of exactly the limit and expects it
  // to pass, so both sides of the boundary are held.
  const CString longName(u'x', MAX_ITEM_NAME_LENGTH + 1);
  // Names are compared without regard to case, and against the package's own entries too: "C1"
  // clashes with chapter "c1", "Metadata" with the record and "__okb.type" with the type entry.
  const Case cases[] = {
      {"no DOI", [](CBookPackage* b) { b->doi = u""; }},
      {"record not XML", [](CBookPackage* b) { b->metadataXml = u"<book><metadata DOI='lunyu'>"; }},
      {"record without book/metadata", [](CBookPackage* b) { b->metadataXml = u"<metadata DOI='lunyu'/>"; }},
      {"record of another DOI", [](CBookPackage* b) { b->doi = u"mengzi"; }},
      {"chapter without type", [](CBookPackage* b) { b->chapters[1].mediaType = u""; }},
      {"empty entry name", [](CBookPackage* b) { b->chapters[0].entryName = u""; }},
      {"name too long", [&](CBookPackage* b) { b->resources[0].name = longName; }},
      {"name used twice, case aside", [](CBookPackage* b) { b->resources[1].name = u"C1"; }},
      {"chapter named like the record", [](CBookPackage* b) { b->chapters[1].entryName = u"Metadata"; }},
      {"resource named like the type", [](CBookPackage* b) { b->resources[0].name = u"__okb.type"; }},
  };
  for (const Case& c : cases) {
    CBookPackage book = SampleBook();
    c.spoil(&book);
    // The list starts with a leftover entry to show that a refusal empties it; a caller never sees
    // old or half-built entries.
    std::vector<CPackageEntry> entries = {{u"stale", {}}};
    EXPECT_EQ(MakePackageEntries(book, &entries), status::kBadParameter) << c.name;
    EXPECT_TRUE(entries.empty()) << c.name;
  }
  CBookPackage book = SampleBook();
  book.resources[0].name = CString(u'x', MAX_ITEM_NAME_LENGTH);
  std::vector<CPackageEntry> entries;
  EXPECT_EQ(MakePackageEntries(book, &entries), status::kOk);
}

TEST(BookPackageTest, PartTableLayout) {
  // Part data begins after the count and one 12-byte row per part: 4 + 2 * 12 = 28. The second
  // part follows the first at 28 + 3 = 31. Rows stand in the order given, here 3 before 0, and are
  // not sorted by part number.
  const std::vector<uint8_t> expected = {2,   0,   0,   0,                                 // count
                                         3,   0,   0,   0,   28,  0,   0,  0, 3, 0, 0, 0,  // part 3 at 28, 3 bytes
                                         0,   0,   0,   0,   31,  0,   0,  0, 4, 0, 0, 0,  // part 0 at 31, 4 bytes
                                         'I', 'I', 'I', 'z', 'e', 'r', 'o'};
  EXPECT_EQ(MakePartTable({{3, Bytes("III")}, {0, Bytes("zero")}}), expected);
  // With no parts only the zero count remains.
  EXPECT_EQ(MakePartTable({}), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(BookPackageTest, ChapterMarkupPutsParagraphsInTheIndexText) {
  const CString markup = MakeChapterMarkup(u"學而 <一>", {u"子曰：學而時習之", u"有朋 & 遠方"});
  EXPECT_EQ(markup, CString(u"<section><title>學而 &lt;一&gt;</title><p><sb type='B'/>子曰：學而時習之</p>"
                            u"<p><sb type='B'/>有朋 &amp; 遠方</p></section>"));
  EXPECT_TRUE(IsWellFormedMarkup(markup.view()));
  // In the index text the paragraph's words stand inside the big element while the title's words
  // stand directly in the title element, and the escapes come through unchanged.
  EXPECT_EQ(ConvertToIndexTextA(markup.view()),
            CString(u"<section ><title >學而 &lt;一&gt;</title><p ><small></small><big>子曰：學而時習之</big></p>"
                    u"<p ><small></small><big>有朋 &amp; 遠方</big></p></section>"));
  // An empty title still gives its element, and no paragraphs gives no p at all.
  EXPECT_EQ(MakeChapterMarkup(u"", {}), CString(u"<section><title></title></section>"));
}

TEST(BookPackageTest, TheTableOfContentsListsTheDocumentChaptersOnceInOrder) {
  CBookPackage book;
  book.chapters = {{u"c1", kMediaDocument, u"學而 & \"序\"", u""},
                   {u"notes", u"text/plain", u"注", u""},
                   {u"c2", kMediaDocument, u"為政", u""}};
  // The first call makes four chapters. The push then puts c3 behind the table, and the second
  // call must drop the old table and put the new one last: c1, notes, c2, c3 and the table make
  // five. The "notes" chapter stays in the book but is not listed, since its media type is not the
  // document type.
  SetTableOfContents(&book);
  book.chapters.push_back({u"c3", kMediaDocument, u"八佾", u""});
  SetTableOfContents(&book);  // made again: one table, with the chapter added since
  ASSERT_EQ(book.chapters.size(), 5u);
  const CBookChapter& toc = book.chapters.back();
  EXPECT_EQ(toc.entryName, CString(kTocEntryName));
  EXPECT_EQ(toc.mediaType, CString(kMediaToc));
  EXPECT_EQ(toc.markup, CString(u"<toc><chapter id=\"c1\" title=\"學而 &amp; &quot;序&quot;\"/>"
                                u"<chapter id=\"c2\" title=\"為政\"/><chapter id=\"c3\" title=\"八佾\"/></toc>"));
}

TEST(BookPackageTest, MetadataRecordGivesTheStoreItsClassAndSortText) {
  const CString xml = MakeBookMetadataXml({u"d'1\"", u"詩經", u"", u"經部/詩類", u"shi & jing"});
  const CXmlDocumentPtr document = LoadXmlString(xml.view());
  ASSERT_NE(document, nullptr);
  const CXmlNode metadata = document->SelectSingleNode(u"//book/metadata");
  EXPECT_EQ(metadata.GetAttribute(u"DOI"), CString(u"d'1\""));
  CMetadataFieldMap map;
  EXPECT_EQ(map.GetClassValue(metadata), CString(u"經部/詩類"));
  // GetSortText takes no node, so it relies on GetClassValue having been given the record first;
  // keep the two calls in this order.
  EXPECT_EQ(map.GetSortText(), CString(u"shi ＆ jing"));  // the map makes its values XML-safe
  EXPECT_TRUE(SelectNodeText(metadata, u"creator").IsEmpty());
  // Empty creator, class and sort text write no element at all, while an empty title still writes
  // its own.
  EXPECT_EQ(MakeBookMetadataXml({u"x", u"", u"", u"", u""}),
            CString(u"<book><metadata DOI=\"x\"><title></title></metadata></book>"));
}

}  // namespace
