// The compression worker on the real local connection, under its progress dialog.
#include <gtest/gtest.h>

#include "common/xml_access.h"
#include "platform/gui/gui_application.h"
#include "service/library/global_id.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "ui/jobs/compress_store.h"
#include "ui/jobs/progress_dialog.h"
#include "ui/jobs/progress_text.h"

namespace orvi::test {
namespace {

class CompressStoreLocalTest : public WithImportingLocalConnection {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }

  // Chapter and title texts are the same for each book, so the DOI alone tells the books apart
  // when they are looked up afterwards.
  void ImportBook(const CString& doi) {
    CBookPackage book;
    book.doi = doi;
    book.metadataXml = MakeBookMetadataXml({doi, u"書" + doi, u"佚名", u"經部", doi});
    book.chapters = {{u"c1", kMediaDocument, u"第一", MakeChapterMarkup(u"第一", {u"學而時習之"})}};
    WithImportingLocalConnection::ImportBook(book, kCacheKindContainer);
  }
};

TEST_F(CompressStoreLocalTest, ACorruptPackageIsReportedAsAFailureAndNoBookIsLost) {
  ImportBook(u"jia");
  ImportBook(u"yi");
  // Written straight into the package folder, past the import, so that the compression meets a
  // package it cannot read among the two good ones.
  m_fs.PutFile("/data/storage/dbBook1/package/P_00000009.pkg", "not a package");

  CWorkItem item;
  CLocalConnection& connection = *m_connection;
  CProgressDialog dialog(
      [&connection](CWorkItem& work) {
        return CompressStoreProc(work, connection, MakeReportRow(u"package", u"reason"), u"not saved");
      },
      item);
  dialog.exec();

  // The worker's text is read only after exec has returned. It must parse as XML, since an empty
  // text would mean that no step had failed.
  const CXmlDocumentPtr report = LoadXmlString(item.m_jobText.view());
  ASSERT_TRUE(report) << item.m_jobText.ToUtf8();
  EXPECT_EQ(report->SelectNodes(u"//table/row").size(), 2u);  // the titles and one failure
  // The store is shared, so its lock is taken before the instance is queried, and it stays held
  // until the test ends.
  CScopedLock hold(&CBookStore::GetLock());
  for (const char16_t* doi : {u"jia", u"yi"}) {
    EXPECT_TRUE(IsValidGlobalId(CBookStore::GetInstance()->GetBookIdByDoi(doi))) << CString(doi).ToUtf8();
  }
  EXPECT_FALSE(m_connection->IsImporting());
}

}  // namespace
}  // namespace orvi::test
