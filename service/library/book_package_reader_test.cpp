/*
 * Checks how a book package reader behaves with no package open, how texts are read out of a pack
 * file, and how the path of an image package is derived. The path test is pure text. The others
 * run on a fixture's file system, m_fs, where the pack file is built in memory by
 * MakePackFileBytes and stored before a reader opens it. The text test repeats the same
 * expectations for both reading modes and for both ways of reading a text.
 */
#include "service/library/book_package_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tools/book_package/package_writers.h"

namespace {

TEST(BookPackageReader, TheImagePackageLiesBesideThePackage) {
  // Only the last extension of the file name is replaced, so "P.x.pkg" keeps its ".x", and a name
  // without one just gains ".image".
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"/lib/storage/dbBook1/package/P_0000002a.pkg", u"/lib/storage/dbBook1/package/P_0000002a.image"},
      {u"/lib/storage/dbBook1/package/P_0000002a.pkg2", u"/lib/storage/dbBook1/package/P_0000002a.image"},
      {u"/a.b/P_1", u"/a.b/P_1.image"},  // a dot in a folder is no extension
      {u"P.x.pkg", u"P.x.image"},
      {u"P", u"P.image"},
  };
  for (const auto& [path, image] : cases) EXPECT_EQ(ImagePackagePath(path), image) << CString(path);
}

using BookPackageReaderFiles = orvi::test::WithFaultFileSystem;

TEST_F(BookPackageReaderFiles, NothingOpenReadsNothing) {
  CBookPackageReader package;
  EXPECT_FALSE(package.IsOpen());
  EXPECT_EQ(package.ReadBytes(u"c"), nullptr);
  EXPECT_EQ(package.ReadText(u"c"), std::nullopt);
  EXPECT_FALSE(package.OpenPackFile(u"/no/such.pkg2"));
  EXPECT_FALSE(package.OpenContainer(u"/no/such.pkg"));
  EXPECT_EQ(package.GetPath(), CString());
  // A failed open must not leave a file behind at the path it tried.
  EXPECT_FALSE(m_fs.Exists("/no/such.pkg"));
}

// Entries before, across and after the first 64 KiB of the file, and the zero units and odd
// lengths that end or refuse a text.
TEST_F(BookPackageReaderFiles, ReadTextGivesTheUnitsAfterTheMarkUpToTheFirstZero) {
  // The zero sits at unit 33333, which is byte 2 + 66666 = 66668 of the entry, so finding it takes
  // reading more than 64 KiB of this one entry.
  std::u16string longText(50000, u'經');
  longText[33333] = u'\0';
  struct Case {
    const char16_t* name;
    std::u16string text;  // written after the mark
    std::u16string expected;
  };
  // Texts with an inner zero are built with an explicit length, since a bare literal would end at
  // that zero and the case would test nothing.
  const Case cases[] = {
      {u"plain", u"學而時習之", u"學而時習之"},       {u"zero", std::u16string(u"a\0b", 3), u"a"},
      {u"lead", std::u16string(u"\0x", 2), u""},      {u"mark", u"", u""},
      {u"long", longText, longText.substr(0, 33333)}, {u"after", u"終", u"終"},
  };
  std::vector<CPackageEntry> entries;
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = {0xFF, 0xFE};
    orvi::AppendUtf16LE(&bytes, c.text);
    entries.push_back({c.name, bytes});
  }
  entries.push_back({u"odd", {0xFF, 0xFE, 'a'}});
  entries.push_back({u"one", {0xFF}});
  const std::vector<uint8_t> file = MakePackFileBytes(entries);
  // Without this size the entries could all lie in the first 64 KiB and the later cases would
  // prove less.
  ASSERT_GT(file.size(), 65536u);
  m_fs.PutFile("/p.pkg2", std::string(file.begin(), file.end()));

  for (const CPackFile::Reading reading : {CPackFile::Reading::kAsNeeded, CPackFile::Reading::kWhole}) {
    SCOPED_TRACE(reading == CPackFile::Reading::kWhole ? "whole" : "as needed");
    CBookPackageReader package;
    ASSERT_TRUE(package.OpenPackFile(u"/p.pkg2", reading));
    // ReadTextInto one buffer, in the order of the cases: a text after a longer one is its own.
    CString reused(u"left over");
    for (const Case& c : cases) {
      const std::optional<CString> text = package.ReadText(c.name);
      // An entry of only the mark must give an empty text, not nullopt; the assertion also keeps
      // the dereference below valid.
      ASSERT_TRUE(text.has_value()) << CString(c.name);
      EXPECT_EQ(text->str(), c.expected) << CString(c.name);
      ASSERT_TRUE(package.ReadTextInto(c.name, &reused)) << CString(c.name);
      EXPECT_EQ(reused.str(), c.expected) << CString(c.name);
    }
    for (const char16_t* refused : {u"odd", u"one", u"missing"}) {
      EXPECT_EQ(package.ReadText(refused), std::nullopt) << CString(refused);
      // Refilled for each name, because a buffer emptied by the previous refusal would hide a call
      // that leaves old text in place.
      reused = u"left over";
      EXPECT_FALSE(package.ReadTextInto(refused, &reused)) << CString(refused);
      EXPECT_TRUE(reused.IsEmpty()) << CString(refused);
    }
  }
}

}  // namespace
