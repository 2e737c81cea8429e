/*
 * Takes one board file through three adds and a delete and compares its bytes with golden files.
 * Each step builds on the file the last one left, so their order matters.
 */
#include "service/server/message_board.h"

#include <gtest/gtest.h>

#include <string>

#include "common/status_codes.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

std::string Golden(const char* name) {
  return orvi::test::ReadFileBytes(orvi::test::SourceDir() + "/service/server/testdata/" + name);
}

// The board's bytes after each change equal the golden files written from the format page.
TEST(MessageBoardGolden, EachChangeWritesTheDocumentedBytes) {
  orvi::test::TempFolder folder;
  const std::string file = folder.Join("message.xml");
  const CString path = CString::FromUtf8(file);
  // Nothing has been written yet, so this is the fallback text.
  EXPECT_EQ(ReadMessageBoard(path), u"<message></message>");

  ASSERT_EQ(AddBoardMessage(path, u"a<b", u"2011-03-31 12:00:00"), status::kOk);
  EXPECT_EQ(orvi::test::ReadFileBytes(file), Golden("message_board_1.xml"));
  ASSERT_EQ(AddBoardMessage(path, u"新", u"2011-03-31 12:00:05"), status::kOk);
  EXPECT_EQ(orvi::test::ReadFileBytes(file), Golden("message_board_2.xml"));
  // Not compared by itself: the last golden file shows this add together with the removal of id 1.
  ASSERT_EQ(AddBoardMessage(path, u"c", u"2011-03-31 12:00:09"), status::kOk);
  ASSERT_EQ(DeleteBoardMessages(path, {1}), status::kOk);
  EXPECT_EQ(orvi::test::ReadFileBytes(file), Golden("message_board_3.xml"));
}

}  // namespace
