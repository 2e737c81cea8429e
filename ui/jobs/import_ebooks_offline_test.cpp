// The e-book import on the real offline stack (the sample library, the local connection, its
// importer and full-text index): the command with its chooser, progress and report dialogs,
// one row per file with its reason, the good books found by a full-text search, a failed
// transfer that keeps the old book, and a stop in the middle of the job.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <utility>

#include "common/error_text.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "service/library/local_library.h"
#include "ui/jobs/ebook_file_dialog.h"
#include "ui/jobs/ebook_test_files.h"
#include "ui/jobs/import_dialog_driver_for_tests.h"
#include "ui/jobs/import_ebooks.h"
#include "ui/jobs/progress_dialog.h"
#include "ui/jobs/result_dialog.h"
#include "ui/jobs/sample_library_job_fixture.h"
#include "ui/platform/qt_text.h"

namespace {

// What a file that is no container shows after its reason: the damage the store's open found.
constexpr char16_t kJunkCause[] = u" (/upload/junk.okb: not a paged file, or its header or bitmaps are damaged)";

using Books = std::set<CString>;

class ImportEbooksOfflineTest : public SampleLibraryJobTest {
 protected:
  // Runs the import command as the frame does; the report's rows by path.
  Rows RunCommand() {
    CImportEbooksHost host;
    host.connection = m_connection.get();
    host.texts = &m_texts;
    host.rebuildTree = [this] { ++m_treeRebuilds; };
    ImportEbooks(host);
    return m_driver.report;
  }
  // The status line of the file at the step of the key.
  QString StatusOf(const char16_t* path, const char16_t* key) const {
    return ToQString(CString(path) + u"   " + Text(key));
  }
  // The next open of a file fails: the e-book can no longer be read.
  void FailTheNextOpen() {
    m_driver.action = [this](CProgressDialog&) { m_fs.FailCall(orvi::test::FsCall::kOpen, 1, ENOENT); };
  }
  CString Text(const char16_t* key) const { return m_texts.GetUiText(key); }
  CString Refused(const CString& reason) const { return m_texts.GetUiTextById(1100004) + u"：" + reason; }

  CDialogDriver m_driver;
  int m_treeRebuilds = 0;
};

TEST_F(ImportEbooksOfflineTest, EveryFileGetsARowWithItsReasonAndTheGoodBooksAreFoundByFullText) {
  WriteEbook(EbookOf(u"yijing", u"潛龍勿用"), u"/upload/易&經<上>.okb");
  WriteEbook(EbookOf(u"laozi", u"上善若水"), u"/upload/laozi.OKB");
  WriteEbook(EbookOf(u"zhuangzi", u"北冥有魚"), u"/upload/broken.okb");
  WriteEbook(EbookOf(u"lunyu", u"新校本獨有之句"), u"/upload/lunyu.okb");
  m_fs.PutFile("/upload/junk.okb", "not a container");
  WriteRawEbook(u"/upload/notxml.okb", kPackageTypeText, true, u"<book><metadata");
  WriteRawEbook(u"/upload/nodoi.okb", kPackageTypeText, true, u"<book><metadata DOI=''/></book>");
  WriteRawEbook(u"/upload/unsafe.okb", kPackageTypeText, true, u"<book><metadata DOI='x@metadata_doi~lunyu'/></book>");
  // Refused by the import itself, which names the reason: a DOI with a blank, a missing manifest.
  WriteRawEbook(u"/upload/blank.okb", kPackageTypeText, true, u"<book><metadata DOI='lun yu'/></book>");
  WriteRawEbook(u"/upload/nomanifest.okb", kPackageTypeText, true, u"<book><metadata DOI='nomanifest'/></book>");
  // Refused before it is inflated whole: a record larger than the import takes.
  WriteRawEbook(
      u"/upload/huge.okb", kPackageTypeText, true,
      u"<book><metadata DOI='huge'><title>" + CString(std::u16string(3u << 20, u'長')) + u"</title></metadata></book>");
  m_driver.names = {QStringLiteral("blank.okb"),  QStringLiteral("broken.okb"),     QStringLiteral("huge.okb"),
                    QStringLiteral("junk.okb"),   QStringLiteral("laozi.OKB"),      QStringLiteral("lunyu.okb"),
                    QStringLiteral("nodoi.okb"),  QStringLiteral("nomanifest.okb"), QStringLiteral("notxml.okb"),
                    QStringLiteral("unsafe.okb"), QStringLiteral("易&經<上>.okb")};
  m_driver.trigger = StatusOf(u"/upload/broken.okb", u"正在添加");
  FailTheNextOpen();

  const Rows expected = {
      {u"/upload/blank.okb", Refused(Text(u"import_unsafe_doi"))},
      {u"/upload/broken.okb", Refused(GetErrorText(status::kFileNotFound))},
      {u"/upload/huge.okb", Refused(Text(u"import_record_too_large"))},
      {u"/upload/junk.okb", Refused(Text(u"import_not_ebook")) + kJunkCause},
      {u"/upload/laozi.OKB", Text(u"成功添加")},
      {u"/upload/lunyu.okb", Text(u"已经加入书库了")},
      {u"/upload/nodoi.okb", Refused(Text(u"import_no_doi"))},
      {u"/upload/nomanifest.okb", Refused(Text(u"import_manifest_not_xml"))},
      {u"/upload/notxml.okb", Refused(Text(u"import_record_not_xml"))},
      {u"/upload/unsafe.okb", Refused(Text(u"import_unsafe_doi"))},
      {u"/upload/易&經<上>.okb", Text(u"成功添加")},
  };
  EXPECT_EQ(RunCommand(), expected);
  EXPECT_FALSE(m_driver.action) << "the failed copy never came";
  EXPECT_EQ(m_treeRebuilds, 1);
  EXPECT_TRUE(m_shown.empty()) << m_shown.front().text.ToUtf8();
  // The progress text shows the path as it is, not its escaped form.
  EXPECT_NE(
      std::find(m_driver.shown.begin(), m_driver.shown.end(), u"[/upload/易&經<上>.okb]--[" + Text(u"成功添加") + u"]"),
      m_driver.shown.end());

  EXPECT_EQ(BooksFoundByFullText(u"潛龍勿用"), Books{u"yijing"});
  EXPECT_EQ(BooksFoundByFullText(u"上善若水"), Books{u"laozi"});
  EXPECT_TRUE(BooksFoundByFullText(u"北冥有魚").empty());
  EXPECT_TRUE(BooksFoundByFullText(u"新校本獨有之句").empty());
  EXPECT_EQ(BooksFoundByFullText(u"学而时习"), Books{u"lunyu"});
  // No private copy of an e-book is left behind.
  for (const std::string& path : m_fs.ListTree()) EXPECT_EQ(path.find("/Dorat_OrviReader/tmp/tmp-"), path.npos) << path;
}

TEST_F(ImportEbooksOfflineTest, WithOverwriteAFailedTransferKeepsTheOldBookAndALaterOneReplacesIt) {
  WriteEbook(EbookOf(u"lunyu", u"新校本獨有之句"), u"/upload/lunyu.okb");
  m_driver.names = {QStringLiteral("lunyu.okb")};
  m_driver.overwrite = true;
  m_driver.trigger = StatusOf(u"/upload/lunyu.okb", u"正在添加");
  FailTheNextOpen();
  EXPECT_EQ(RunCommand(), (Rows{{u"/upload/lunyu.okb", Refused(GetErrorText(status::kFileNotFound))}}));
  EXPECT_EQ(BooksFoundByFullText(u"学而时习"), Books{u"lunyu"});
  EXPECT_TRUE(BooksFoundByFullText(u"新校本獨有之句").empty());

  m_driver.report.clear();
  EXPECT_EQ(RunCommand(), (Rows{{u"/upload/lunyu.okb", Text(u"成功添加")}}));
  EXPECT_EQ(BooksFoundByFullText(u"新校本獨有之句"), Books{u"lunyu"});
  EXPECT_TRUE(BooksFoundByFullText(u"学而时习").empty());
  EXPECT_TRUE(m_shown.empty()) << m_shown.front().text.ToUtf8();
}

// A read that fails in the import shows the reason, then the operation in the interface
// language with the file and the system's words.
TEST_F(ImportEbooksOfflineTest, AFailedReadOfTheImportSaysTheOperationInTheInterfaceLanguage) {
  WriteEbook(EbookOf(u"laozi", u"上善若水"), u"/upload/laozi.okb");
  m_driver.names = {QStringLiteral("laozi.okb")};
  m_driver.trigger = StatusOf(u"/upload/laozi.okb", u"正在建立索引");
  m_driver.action = [this](CProgressDialog&) { m_fs.FailCall(orvi::test::FsCall::kRead, 1, EIO); };
  const CString row = RunCommand()[u"/upload/laozi.okb"];
  const CString start = Refused(Text(u"import_not_ebook")) + u" (读取 '";
  const CString end = u"': Input/output error)";
  EXPECT_EQ(row.Left(start.GetLength()), start) << row.ToUtf8();
  EXPECT_EQ(row.Right(end.GetLength()), end) << row.ToUtf8();
}

// A row the store refuses shows the reason, then why the store refused it and in which file.
TEST_F(ImportEbooksOfflineTest, ARefusedRowSaysWhyTheStoreRefusedIt) {
  WriteEbook(EbookOf(u"laozi", u"上善若水"), u"/upload/laozi.okb");
  m_driver.names = {QStringLiteral("laozi.okb")};
  {
    CScopedLock hold(&CBookStore::GetLock());
    GetLocalLibrary()->SetRowLimit(3);  // the sample library's three books
  }
  const CString cause = u" (/data/storage/dbBook1/dbBook1.storage: table 'metadata' is at its row limit (3))";
  EXPECT_EQ(RunCommand(), (Rows{{u"/upload/laozi.okb", Refused(Text(u"import_row_refused")) + cause}}));
  {
    CScopedLock hold(&CBookStore::GetLock());
    GetLocalLibrary()->SetRowLimit(kRowsPerDatabase);
  }
  EXPECT_TRUE(BooksFoundByFullText(u"上善若水").empty());
}

class ImportEbooksOfflineConcurrencyTest : public ImportEbooksOfflineTest {};

TEST_F(ImportEbooksOfflineConcurrencyTest, AStopEndsTheJobAfterTheCurrentFileWithTheWorkerJoined) {
  for (const char16_t* doi : {u"jia", u"yi", u"bing"})
    WriteEbook(EbookOf(doi, u"天地玄黃"), u"/upload/" + CString(doi) + u".okb");
  m_driver.trigger = StatusOf(u"/upload/jia.okb", u"正在添加");
  m_driver.action = [](CProgressDialog& progress) { progress.OnStop(); };

  CWorkItem item;
  item.m_itemTexts = {u"/upload/bing.okb", u"/upload/jia.okb", u"/upload/yi.okb"};
  std::atomic<bool> workerEnded = false;
  CDataSource& connection = *m_connection;
  const CUiTexts& texts = m_texts;
  CProgressDialog progress(
      [&](CWorkItem& work) {
        const unsigned result = ImportEbooksProc(work, connection, texts);
        workerEnded = true;
        return result;
      },
      item);
  progress.exec();
  EXPECT_TRUE(workerEnded);
  EXPECT_EQ(ReportRows(progress.m_log),
            (Rows{{u"/upload/bing.okb", Text(u"成功添加")}, {u"/upload/jia.okb", Text(u"成功添加")}}));
  EXPECT_EQ(BooksFoundByFullText(u"天地玄黃"), (Books{u"bing", u"jia"}));
  const CString cancelled = u"   " + m_texts.GetUiTextById(1100003);
  EXPECT_NE(std::find(m_driver.shown.begin(), m_driver.shown.end(), cancelled), m_driver.shown.end());
}

}  // namespace
