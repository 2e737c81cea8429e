/*
 * Compares both schema texts with a golden file, then parses them to check the column counts and
 * the index types of the full-text columns.
 */
#include "service/library/book_table_schemas.h"

#include <gtest/gtest.h>

#include <string>

#include "service/library/library_files_for_tests.h"
#include "storage/tables/store_table.h"

namespace {

TEST(BookTableSchemas, TextsAreTheGoldenOnesAndIndexTheFullTextColumns) {
  EXPECT_EQ(orvi::test::LibraryGolden("book_table_schemas.txt"),
            CString(kBookMetadataSchema).ToUtf8() + "\n" + CString(kBookContentSchema).ToUtf8() + "\n");

  const std::vector<CColumnDesc> metadata = CStoreTable::ParseSchema(kBookMetadataSchema);
  const std::vector<CColumnDesc> content = CStoreTable::ParseSchema(kBookContentSchema);
  // ASSERT rather than EXPECT, because the fixed positions read below would lie outside a shorter
  // list.
  ASSERT_EQ(metadata.size(), 8u);
  ASSERT_EQ(content.size(), 10u);
  EXPECT_EQ(metadata[6].name, CString(u"index"));
  EXPECT_EQ(metadata[6].indexType, 0x220000);
  for (const int column : {7, 8}) EXPECT_EQ(content[column].indexType, 0x210000) << content[column].name;
}

}  // namespace
