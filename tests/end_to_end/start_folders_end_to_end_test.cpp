// What the reader's start makes of its folders, as a user meets it: the error log opened in the
// data folder's "log/" (a refused import's reason is there), a relative ORVI_DATA_DIR taken in
// the folder of the start, and what saves killed before their end left removed.
#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "common/file_util.h"
#include "common/folders.h"
#include "service/library/import_refusal.h"
#include "tests/end_to_end/reader_offline_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "ui/app/reader_app.h"
#include "ui/jobs/ebook_test_files.h"
#include "ui/jobs/import_dialog_driver_for_tests.h"
#include "ui/platform/command_ids.h"

namespace orvi::test {
namespace {

class StartFoldersTest : public ReaderOfflineTest {};

TEST_F(StartFoldersTest, ARefusedImportsReasonIsInTheErrorLogOfTheDataFolder) {
  const CString book = Path("upload/nomanifest.okb");
  ASSERT_TRUE(MakeFolderTree(m_root.Join("upload")));
  WriteRawEbook(book, kPackageTypeText, true, u"<book><metadata DOI='nomanifest'/></book>");
  CMainFrame* frame = StartReaderShown();
  ASSERT_NE(frame, nullptr);
  CDialogDriver driver;
  driver.folder = QString::fromStdString(m_root.Join("upload"));
  driver.names = {QStringLiteral("nomanifest.okb")};
  ASSERT_TRUE(frame->Router().Dispatch(ID_LOAD_EBOOKS));
  ASSERT_EQ(driver.report.size(), 1u);
  EXPECT_NE(driver.report[book].Find(m_app->GetUiText(u"import_manifest_not_xml")), -1) << driver.report[book];

  const std::string log = ReadFileBytes(m_root.Join("data/log/") + CString(kErrorLogFileName).ToUtf8());
  EXPECT_NE(log.find(CString(ImportRefusalText(ImportRefusal::kManifestNotXml)).ToUtf8()), std::string::npos) << log;
}

TEST_F(StartFoldersTest, ARelativeDataFolderIsTakenInTheFolderOfTheStart) {
  const ScopedCurrentFolder here(m_root.path());
  const ScopedVariable relative("ORVI_DATA_DIR", "data");
  ASSERT_NE(StartReaderShown(), nullptr);
  const int user = m_app->GetUserId();
  CDataSource& store = *m_app->GetDataSource();
  const int waiting = store.BeginCompact();
  EXPECT_GT(waiting, 0);
  for (int i = 0; i < waiting; ++i) EXPECT_EQ(store.CompactStep(), 0);
  EXPECT_EQ(store.FlushAllWithStatus(1), 0);
  // The exit hands the markers to the library, which keeps them in its folder.
  ExitReader();
  EXPECT_TRUE(m_messages.empty()) << m_messages.front().ToUtf8();
  EXPECT_TRUE(FileExists(Path("data/data/") + FormatText(u"mark_%d.xml", user)));
}

// A save killed before its end leaves its temporary beside the file; the next start removes it,
// in the per-user folder and in the user's, and nothing else.
TEST_F(StartFoldersTest, TheTemporariesOfKilledSavesAreGoneAfterTheNextStart) {
  ASSERT_NE(StartReader(), nullptr);
  const CString user = m_app->GetUserFolder();
  ExitReader();
  const CString profile = Path("home/Dorat_OrviReader/");
  const CString left[] = {user + u".history_s.xml.k3v9x0q2ma.tmp", user + u".reader_mark.xml.0123456789.tmp",
                          profile + u".context.xml.abcdefghij.tmp"};
  const CString mine = user + u".history_s.xml.tmp";
  for (const CString& path : left) ASSERT_EQ(WriteFileData("<cut", 4, path, 1), 1);
  ASSERT_EQ(WriteFileData("mine", 4, mine, 1), 1);
  ASSERT_NE(StartReaderShown(), nullptr);
  for (const CString& path : left) EXPECT_FALSE(FileExists(path)) << path.ToUtf8();
  EXPECT_TRUE(FileExists(mine));
}

}  // namespace
}  // namespace orvi::test
