// The e-book import worker over a scripted connection: one report row per chosen file with its
// reason, and with overwrite the old book dropped only after the new file has arrived.
#include "ui/jobs/import_ebooks.h"

#include <map>

#include "common/error_text.h"
#include "common/status_codes.h"
#include "tests/support/fault_file_system.h"
#include "ui/jobs/ebook_test_files.h"
#include "ui/jobs/job_test_fixture.h"
#include "ui/jobs/progress_dialog.h"
#include "ui/jobs/ui_texts_in_fault_fs.h"
#include "ui/platform/fake_data_source.h"
#include "ui/platform/ui_text.h"

namespace {

// What a file that is no container shows after its reason: the damage the store's open found.
constexpr char16_t kJunkCause[] = u" (/upload/junk.okb: not a paged file, or its header or bitmaps are damaged)";

using Rows = std::map<CString, CString>;

// Runs the worker under a real progress dialog, with its files put into m_fs and a scripted
// connection as the store. What a test can look at afterwards is the report rows and the recorded
// calls, not stored books.
class ImportEbooksTest : public JobTest {
 protected:
  void SetUp() override {
    m_texts = UiTextsInFaultFs(m_fs);
    m_fs.PutFolder("/upload");
    m_connection = LoggedInConnection();
    // Only "old" is in the store.
    m_fake.Script().ScriptReply(u"ZPM_METADATA@template~XML@metadata_doi~", CFakeReply::Text(u""));
    // A request for old fits both scripts and needs this fuller one to answer. Import reads the
    // other's empty text as a DOI not yet in the store.
    m_fake.Script().ScriptReply(u"ZPM_METADATA@template~XML@metadata_doi~old@", CFakeReply::Text(u"<book/>"));
    m_fake.Script().ScriptReply(u"ZPM_METADATA.DROP@", CFakeReply::Text(u"<result type='success'/>"));
  }
  // The fixture owns the connection; it goes here, while m_fake is still in place, because members
  // are destroyed after TearDown.
  void TearDown() override { delete m_connection; }

  // Runs the worker over paths; the report rows by path.
  Rows Run(const std::vector<CString>& paths, bool overwrite, bool cancelled = false) {
    CWorkItem item;
    item.m_itemTexts = paths;
    item.m_overwriteBooks = overwrite ? 1 : 0;
    item.m_cancelRequested = cancelled;
    CDataSource& connection = *m_connection;
    const CUiTexts& texts = m_texts;
    CProgressDialog dialog([&connection, &texts](CWorkItem& work) { return ImportEbooksProc(work, connection, texts); },
                           item);
    dialog.exec();
    return ReportRows(dialog.m_log);
  }
  std::vector<CString> CallsNamed(std::u16string_view part) {
    std::vector<CString> calls;
    for (const CString& call : m_fake.Script().Calls()) {
      if (call.Find(part) >= 0) calls.push_back(call);
    }
    return calls;
  }
  CString Text(const char16_t* key) const { return m_texts.GetUiText(key); }
  // Spells out the form CEbookImporter::Refused gives a row without a cause; 1100004 is its
  // kNotImported, and a change there must be made here too.
  CString Refused(const char16_t* reason) const { return m_texts.GetUiTextById(1100004) + u"：" + Text(reason); }

  orvi::test::FaultFileSystem m_fs;
  // Must be declared after m_fs, which it refers to: members are destroyed in reverse, so it lets
  // go before the file system does.
  orvi::ScopedFileSystem m_scope{m_fs};
  ScopedFakeConnection m_fake;
  CDataSource* m_connection = nullptr;
  CUiTexts m_texts{u"", 936};
};

// The files part ways at successive checks: notes.txt at its name, gone.okb and junk.okb at the
// open, noversion.okb at the version entry, notxml.okb, nodoi.okb and unsafe.okb at the record,
// image.okb and old.okb at the store's answer. lunyu and mengzi get through.
TEST_F(ImportEbooksTest, EveryFileGetsARowWithItsReason) {
  WriteEbook(EbookOf(u"lunyu"), u"/upload/a&b<c>.okb");
  WriteEbook(EbookOf(u"mengzi"), u"/upload/mengzi.OKB");
  WriteEbook(EbookOf(u"old"), u"/upload/old.okb");
  CBookPackage image = EbookOf(u"daxue");
  image.packageType = kPackageTypeImage;
  WriteEbook(image, u"/upload/image.okb");
  m_fs.PutFile("/upload/junk.okb", "not a container");
  m_fs.PutFile("/upload/notes.txt", "plain");
  // A complete record, so that the missing version entry is the one reason left to refuse
  // noversion.okb.
  const CString record = MakeBookMetadataXml({u"x", u"書", u"佚名", u"經部", u"x"});
  WriteRawEbook(u"/upload/noversion.okb", kPackageTypeText, false, record);
  WriteRawEbook(u"/upload/notxml.okb", kPackageTypeText, true, u"<book><metadata");
  WriteRawEbook(u"/upload/nodoi.okb", kPackageTypeText, true, u"<book><metadata DOI=''/></book>");
  WriteRawEbook(u"/upload/unsafe.okb", kPackageTypeText, true, u"<book><metadata DOI='x@metadata_doi~old'/></book>");

  const std::vector<CString> paths = {u"/upload/a&b<c>.okb", u"/upload/gone.okb",   u"/upload/image.okb",
                                      u"/upload/junk.okb",   u"/upload/mengzi.OKB", u"/upload/nodoi.okb",
                                      u"/upload/notes.txt",  u"/upload/notxml.okb", u"/upload/noversion.okb",
                                      u"/upload/old.okb",    u"/upload/unsafe.okb"};
  const Rows expected = {
      {u"/upload/a&b<c>.okb", Text(u"成功添加")},
      {u"/upload/gone.okb", Refused(u"import_unreadable") + u" (打开 '/upload/gone.okb': No such file or directory)"},
      {u"/upload/image.okb", Text(u"文本电子书")},
      {u"/upload/junk.okb", Refused(u"import_not_ebook") + kJunkCause},
      {u"/upload/mengzi.OKB", Text(u"成功添加")},
      {u"/upload/nodoi.okb", Refused(u"import_no_doi")},
      {u"/upload/notes.txt", Refused(u"import_not_okb")},
      {u"/upload/notxml.okb", Refused(u"import_record_not_xml")},
      {u"/upload/noversion.okb", Refused(u"import_no_version")},
      {u"/upload/old.okb", Text(u"已经加入书库了")},
      {u"/upload/unsafe.okb", Refused(u"import_unsafe_doi")}};
  EXPECT_EQ(Run(paths, false), expected);
  // Were the key unknown, both sides of the comparison above could be equally empty and still
  // match.
  EXPECT_FALSE(Text(u"成功添加").IsEmpty());
  // One each for lunyu and mengzi; the other nine files must stop before the import.
  EXPECT_EQ(CallsNamed(u"ImportPackage").size(), 2u);
  for (const CString& call : CallsNamed(u"metadata_doi~x")) ADD_FAILURE() << call.ToUtf8();  // unsafe: never sent
  EXPECT_TRUE(CallsNamed(u"DROP").empty());
}

TEST_F(ImportEbooksTest, OverwriteDropsTheOldBookOnlyAfterTheTransfer) {
  WriteEbook(EbookOf(u"old"), u"/upload/old.okb");
  EXPECT_EQ(Run({u"/upload/old.okb"}, true), (Rows{{u"/upload/old.okb", Text(u"成功添加")}}));
  // The whole list is compared, so a missing or repeated step fails the test as well as a wrong
  // order.
  std::vector<CString> order;
  for (const CString& call : m_fake.Script().Calls()) {
    for (const char16_t* step : {u"WriteCacheFile", u"METADATA.DROP", u"ImportPackage"}) {
      if (call.Find(step) >= 0) order.push_back(step);
    }
  }
  EXPECT_EQ(order, (std::vector<CString>{u"WriteCacheFile", u"METADATA.DROP", u"ImportPackage"}));
}

TEST_F(ImportEbooksTest, AStoreThatCannotBeWrittenOutIsReported) {
  WriteEbook(EbookOf(u"lunyu"), u"/upload/lunyu.okb");
  WriteEbook(EbookOf(u"old"), u"/upload/old.okb");
  // lunyu keeps its success row, as that row is sent before the flush that follows it. This flush
  // is the first to fail and sets notSaved; the one after the drop ends old.okb, and the last
  // changes nothing more, so a single store_not_saved row closes the report.
  m_fake.Script().ScriptFlushStatus(status::kSystemFileWrong);
  // The overwrite's flush fails before the new book is imported; the job's last flush as well.
  const Rows expected = {
      {u"/upload/lunyu.okb", Text(u"成功添加")},
      {u"/upload/old.okb", m_texts.GetUiTextById(1100004) + u"：" + GetErrorText(status::kSystemFileWrong)},
      {Text(u"store_not_saved"), GetErrorText(status::kSystemFileWrong)}};
  EXPECT_EQ(Run({u"/upload/lunyu.okb", u"/upload/old.okb"}, true), expected);
  EXPECT_EQ(CallsNamed(u"ImportPackage").size(), 1u);
}

TEST_F(ImportEbooksTest, ACancelledJobImportsNothing) {
  WriteEbook(EbookOf(u"lunyu"), u"/upload/lunyu.okb");
  // The loop breaks at its first test of the flag. The cancel text goes out as a kJobStatus line,
  // not as a row, so the report stays empty.
  EXPECT_TRUE(Run({u"/upload/lunyu.okb"}, false, true).empty());
  EXPECT_TRUE(CallsNamed(u"ClearCache").empty());
}

}  // namespace
