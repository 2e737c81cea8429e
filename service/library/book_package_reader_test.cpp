#include "service/library/book_package_reader.h"

#include <gtest/gtest.h>

#include "tests/support/fault_file_system_fixture.h"

namespace {

TEST(BookPackageReader, TheImagePackageLiesBesideThePackage) {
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
  EXPECT_FALSE(m_fs.Exists("/no/such.pkg"));
}

}  // namespace
