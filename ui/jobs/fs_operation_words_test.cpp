#include "ui/platform/fs_operation_words.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/fault_file_system_fixture.h"
#include "ui/jobs/ui_texts_in_fault_fs.h"

namespace {

using orvi::FsOperation;
using orvi::FsStatus;

class FsOperationWordsTest : public orvi::test::WithFaultFileSystem {};

// The operation in the interface language; the path, a rename's target and the system's words
// as they are.
TEST_F(FsOperationWordsTest, SayTheOperationInTheCodePagesLanguage) {
  CUiTexts texts = UiTextsInFaultFs(m_fs);
  const FsStatus read(FsOperation::kRead, EIO, "/upload/a.okb");
  const FsStatus rename(FsOperation::kRename, ENOSPC, "/a", "/b");
  const struct {
    int codePage;
    const char* read;
    const char* rename;
  } cases[] = {
      {936, "读取 '/upload/a.okb': Input/output error", "重命名 '/a' to '/b': No space left on device"},
      {950, "讀取 '/upload/a.okb': Input/output error", "重新命名 '/a' to '/b': No space left on device"},
      {932, "読み込み '/upload/a.okb': Input/output error", "名前変更 '/a' to '/b': No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    texts.SetCodePage(c.codePage);
    EXPECT_EQ(read.Text(FsOperationWords(texts)), c.read);
    EXPECT_EQ(rename.Text(FsOperationWords(texts)), c.rename);
  }
  // Without the texts the words stay the file layer's own.
  EXPECT_EQ(read.Text(FsOperationWords(CUiTexts(u"/nowhere/", 936))), read.Text());
}

}  // namespace
