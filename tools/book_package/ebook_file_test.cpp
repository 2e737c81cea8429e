// The e-book file (".okb"): what the reader's import looks for, read back through the store
// readers, with the record inflated from its ZIP form.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/status_codes.h"
#include "storage/containers/item_store.h"
#include "storage/containers/store_item_helpers.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tools/book_package/book_package.h"
#include "tools/book_package/package_writers.h"
#include "tools/book_package/zip_archive_writer.h"

namespace {

using orvi::test::WithFaultFileSystem;

// A book that MakePackageEntries accepts. The DOI stands both in doi and in the record, and the
// two must be kept in step. The title holds "<&>", so the record also exercises XML escaping.
CBookPackage TwoChapterBook(const CString& packageType) {
  CBookPackage book;
  book.doi = u"shijing";
  book.metadataXml = MakeBookMetadataXml({u"shijing", u"詩經 <&>", u"", u"經部/詩類", u"shijing"});
  book.packageType = packageType;
  book.chapters = {{u"c1", kMediaDocument, u"關雎", MakeChapterMarkup(u"關雎", {u"關關雎鳩，在河之洲。"})},
                   {u"c2", kMediaDocument, u"葛覃", MakeChapterMarkup(u"葛覃", {u"葛之覃兮，施于中谷。"})}};
  return book;
}

class EbookFileTest : public WithFaultFileSystem {
 protected:
  void SetUp() override { m_fs.PutFolder("/out"); }
};

TEST_F(EbookFileTest, HoldsTheTypeTheVersionAndThePackedRecord) {
  struct Case {
    const char16_t* packageType;
    const char16_t* written;
  };
  // With no type the writer has to add the text type itself; with the image type it must keep the
  // book's own entry and not put a second one before it.
  for (const Case& c : {Case{u"", kPackageTypeText}, Case{kPackageTypeImage, kPackageTypeImage}}) {
    const CBookPackage book = TwoChapterBook(c.packageType);
    ASSERT_EQ(WriteBookPackage(book, PackageFormat::kEbook, u"/out/shijing.okb"), status::kOk);
    std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
    ASSERT_TRUE(store->Open(u"/out/shijing.okb", OPEN_READ));
    EXPECT_EQ(ReadStoreItemText(store.get(), kPackageTypeEntry), CString(c.written));
    EXPECT_EQ(ReadStoreItemText(store.get(), kEbookVersionEntry), CString(kEbookVersionText));
    // Only the record goes through the unpacking reader; the type, the version and the chapters
    // are stored as plain text entries.
    EXPECT_EQ(ReadPackedStoreItemText(store.get(), u"metadata"), book.metadataXml);
    std::unique_ptr<CByteBlock> chapter = ReadStoreItemBlock(store.get(), u"c2");
    ASSERT_NE(chapter, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(chapter->data.get(), chapter->data.get() + chapter->length),
              TextEntryBytes(book.chapters[1].markup));
    EXPECT_FALSE(ReadStoreItemText(store.get(), u"manifest").IsEmpty());
  }
}

TEST_F(EbookFileTest, AFailedWriteLeavesTheOldFileAndAnUnsoundBookWritesNothing) {
  m_fs.PutFile("/out/b.okb", "old");
  // Writes fail from a later call on, not from the first, so the failure comes after writing has
  // begun and there is something to clean up.
  m_fs.FailCallsFrom(orvi::test::FsCall::kWrite, 4);
  EXPECT_EQ(WriteBookPackage(TwoChapterBook(u""), PackageFormat::kEbook, u"/out/b.okb"), status::kFailed);
  // Healed before the second book, so that its refusal can only come from the book itself.
  m_fs.Heal();
  EXPECT_EQ(m_fs.GetFile("/out/b.okb"), "old");
  CBookPackage unsound = TwoChapterBook(u"");
  // The record still says "shijing"; this disagreement alone makes the book unsound.
  unsound.doi = u"other";
  EXPECT_EQ(WriteBookPackage(unsound, PackageFormat::kEbook, u"/out/c.okb"), status::kBadParameter);
  // The whole tree is compared, which also proves that no ".partial" file stays behind and that
  // c.okb was never begun.
  EXPECT_EQ(m_fs.ListTree(), (std::vector<std::string>{"/out/", "/out/b.okb"}));
}

TEST(ZipArchiveWriterTest, TheReaderInflatesWhatWasPacked) {
  // The mark alone, a short text, and a megabyte of varied units (several deflate blocks).
  std::u16string big;
  // 2^19 units of two bytes make the megabyte. 7919 and 20000 share no factor, so the text repeats
  // only after 20000 units, or 40000 bytes, which is beyond deflate's 32 KiB window. The units run
  // from 0x4E00 to 0x9C1F and so include no surrogates.
  for (uint32_t i = 0; i < (1u << 19); ++i) big += static_cast<char16_t>(0x4E00 + (i * 7919u) % 20000u);
  for (const std::u16string& text : {std::u16string(), std::u16string(u"<book/>"), big}) {
    const std::vector<uint8_t> packed = MakeSingleEntryZip("metadata", TextEntryBytes(CString(text)));
    ASSERT_FALSE(packed.empty());
    const std::optional<std::u16string> unpacked = UnpackItemText(packed.data(), packed.size());
    ASSERT_TRUE(unpacked.has_value()) << text.size();
    EXPECT_EQ(*unpacked, text);
  }
}

TEST(PackageFormatTest, TheEndingOfThePathNamesTheFormat) {
  PackageFormat format{};
  for (const auto& [path, expected] :
       {std::pair{u"a/b.pkg", PackageFormat::kContainer}, std::pair{u"b.pkg2", PackageFormat::kPackFile},
        std::pair{u"論語.okb", PackageFormat::kEbook}}) {
    ASSERT_TRUE(PackageFormatOfPath(path, &format));
    EXPECT_EQ(format, expected);
  }
  // The ending is matched by case, so an upper-case one is refused.
  EXPECT_FALSE(PackageFormatOfPath(u"b.OKB", &format));
  EXPECT_FALSE(PackageFormatOfPath(u"b.txt", &format));
}

}  // namespace
