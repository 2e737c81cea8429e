// The store compression on the sample library over the offline start: a package that cannot be
// imported again is named as a failure and kept aside, and every book is still found.
#include "ui/jobs/compress_store.h"
#include "ui/jobs/progress_dialog.h"
#include "ui/jobs/progress_text.h"
#include "ui/jobs/sample_library_job_fixture.h"

namespace {

using Books = std::set<CString>;

class CompressStoreOfflineTest : public SampleLibraryJobTest {};

TEST_F(CompressStoreOfflineTest, ACorruptPackageIsReportedAsAFailureAndKeptAsideAndNoBookIsLost) {
  std::string packageFolder;
  for (const std::string& path : m_fs.ListTree()) {
    if (path.ends_with(".pkg") && path.find("/package/P_") != std::string::npos) {
      packageFolder = path.substr(0, path.rfind('/') + 1);
    }
  }
  ASSERT_FALSE(packageFolder.empty());
  m_fs.PutFile(packageFolder + "P_00000099.pkg", "not a package");

  CWorkItem item;
  CDataSource& connection = *m_connection;
  CProgressDialog dialog(
      [&connection](CWorkItem& work) {
        return CompressStoreProc(work, connection, MakeReportRow(u"包", u"原因"), u"未保存");
      },
      item);
  dialog.exec();

  const CXmlDocumentPtr report = LoadXmlString(item.m_jobText.view());
  ASSERT_TRUE(report) << item.m_jobText.ToUtf8();
  EXPECT_EQ(report->SelectNodes(u"//table/row").size(), 2u);  // the titles and the one failure
  EXPECT_EQ(m_fs.GetFile("/data/construct/failed/dbBook1_P_00000099.pkg"), "not a package");
  EXPECT_EQ(BooksFoundByFullText(u"学而时习"), Books{u"lunyu"});
  EXPECT_EQ(BooksFoundByFullText(u"关关雎鸠"), Books{u"shijing"});
  EXPECT_EQ(BooksFoundByFullText(u"白頭宮女"), Books{u"tangshi300"});
  EXPECT_FALSE(m_connection->IsImporting());
  EXPECT_TRUE(m_shown.empty()) << m_shown.front().text.ToUtf8();
}

}  // namespace
