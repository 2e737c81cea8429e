/*
 * Turns a choice of e-book files into books of the store and a report. ImportEbooks puts the
 * sorted paths into a CWorkItem for a progress dialog, whose job, ImportEbooksProc, loops over
 * them with one CEbookImporter. Each file is first read and judged locally, then the store is
 * asked about its DOI, and after that come the upload, the drop of an old book and the import. The
 * result travels back as a CFileOutcome and leaves as a report row, so one refused file does not
 * stop the rest.
 */
#include "ui/jobs/import_ebooks.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "common/error_text.h"
#include "common/file_util.h"
#include "common/path_text.h"
#include "common/xml_access.h"
#include "platform/file_system.h"
#include "service/client/data_source.h"
#include "service/library/book_package_reader.h"
#include "service/library/package_metadata_text.h"
#include "service/local/ebook_upload.h"
#include "ui/jobs/ebook_file_dialog.h"
#include "ui/jobs/elapsed_text.h"
#include "ui/jobs/job_channel.h"
#include "ui/jobs/job_messages.h"
#include "ui/jobs/progress_dialog.h"
#include "ui/jobs/progress_reporter.h"
#include "ui/jobs/progress_text.h"
#include "ui/jobs/result_dialog.h"
#include "ui/jobs/store_change_check.h"
#include "ui/platform/fs_operation_words.h"
#include "ui/platform/ui_text.h"
#include "ui/search/request_text.h"

namespace {

constexpr int kFileColumnTitle = 1000002;
constexpr int kResultColumnTitle = 1000003;
constexpr int kCancelled = 1100003;
constexpr int kNotImported = 1100004;
constexpr int kAllDatabases = 1;
constexpr char16_t kImageType[] = u"__OKB.IMAGE";

// What one file ends with: the report row's message and text, and whether a book came in.
struct CFileOutcome {
  int message = kJobLoggedText;
  CString text;
  bool imported = false;
};

class CEbookImporter {
 public:
  CEbookImporter(CDataSource& connection, const CUiTexts& texts, bool overwrite)
      : m_connection(connection), m_texts(texts), m_words(FsOperationWords(texts)), m_overwrite(overwrite) {}

  CFileOutcome Import(const CString& path, const CProgressReporter& reporter, int position) const;

 private:
  // The refusal with its reason, and after it, when known, the system's words on what failed
  // (the file and the operation).
  CFileOutcome Refused(const CString& reason, const CString& cause = {}) const {
    const CString text = m_texts.GetUiTextById(kNotImported) + u"：" + reason;
    return {kJobLoggedText, cause.IsEmpty() ? text : text + u" (" + cause + u")"};
  }
  CFileOutcome Failed(int status) const { return Refused(GetErrorText(status)); }
  CFileOutcome Keyed(const char16_t* key) const { return {kJobLoggedText, m_texts.GetUiText(key)}; }

  CDataSource& m_connection;
  const CUiTexts& m_texts;
  orvi::FsOperationNames m_words;  // of a cause's operation, in the interface language
  bool m_overwrite;
};

// What an e-book file holds for the import: its DOI and whether it is an image book, or the
// key of the reason it cannot be imported.
struct CEbookRecord {
  CString doi;
  bool image = false;
  const char16_t* refusal = nullptr;
  CString cause;  // what failed below the refusal, when known
};

CEbookRecord Refusal(const char16_t* reason) { return {CString(), false, reason, CString()}; }

// The key of the report's text for an import's refusal; null for none known.
const char16_t* RefusalKey(ImportRefusal refusal) {
  switch (refusal) {
    case ImportRefusal::kNone: return nullptr;
    case ImportRefusal::kNotPackage: return u"import_not_ebook";
    case ImportRefusal::kNoMetadata: return u"import_no_record";
    case ImportRefusal::kMetadataTooLarge: return u"import_record_too_large";
    case ImportRefusal::kMetadataDamaged: return u"import_record_damaged";
    case ImportRefusal::kMetadataNotXml: return u"import_record_not_xml";
    case ImportRefusal::kNoDoi: return u"import_no_doi";
    case ImportRefusal::kBadDoi: return u"import_unsafe_doi";
    case ImportRefusal::kManifestTooLarge: return u"import_manifest_too_large";
    case ImportRefusal::kManifestNotXml: return u"import_manifest_not_xml";
    case ImportRefusal::kNoBookForImage: return u"文本电子书";
    case ImportRefusal::kRowRefused: return u"import_row_refused";
    case ImportRefusal::kNotStored: return u"import_not_stored";
  }
  return nullptr;
}

// words say a cause's file operation.
CEbookRecord ReadEbookRecord(const CString& path, const orvi::FsOperationNames& words) {
  if (!IsEbookPath(path)) return Refusal(u"import_not_okb");
  CBookPackageReader package;
  if (!package.OpenContainer(path)) {
    // A failed open has two reasons: a file that exists counts as no e-book, one that does not as
    // unreadable. The status's own words follow as the cause, with the path put in.
    CEbookRecord refused = Refusal(FileExists(path) ? u"import_not_ebook" : u"import_unreadable");
    refused.cause = package.status().InFile(path).Text(words);
    return refused;
  }
  CEbookRecord record;
  // A missing type entry reads as empty text, so such a file counts as a text e-book and must then
  // carry the version entry; an image e-book passes without it.
  record.image = package.ReadText(u"__OKB.TYPE").value_or(CString()) == kImageType;
  if (!record.image && !package.HasEntry(u"orvireader.version")) return Refusal(u"import_no_version");
  // The record inflates in memory, within the import's bound: no temporary file.
  ImportRefusal refusal = ImportRefusal::kNone;
  const std::optional<CString> text = ReadPackageMetadataText(package, &refusal);
  package.Close();
  const char16_t* reason = RefusalKey(refusal);
  if (!text) return Refusal(reason ? reason : u"import_no_record");
  const CXmlDocumentPtr document = LoadXmlString(text->view());
  // Text that does not parse and well-formed XML without a book/metadata element end alike, as an
  // empty node and import_record_not_xml.
  const CXmlNode metadata = document ? document->SelectSingleNode(u"//book/metadata") : CXmlNode();
  if (!metadata) return Refusal(u"import_record_not_xml");
  metadata.GetAttribute(u"DOI", &record.doi);
  if (record.doi.IsEmpty()) return Refusal(u"import_no_doi");
  // Import pastes the DOI into a request whose fields are marked off by @ and ~. A value such as
  // x@metadata_doi~old would add a field of its own, so it has to be refused before the request is
  // built.
  if (!IsSafeDoi(record.doi.view())) return Refusal(u"import_unsafe_doi");
  return record;
}

CFileOutcome CEbookImporter::Import(const CString& path, const CProgressReporter& reporter, int position) const {
  const CEbookRecord record = ReadEbookRecord(path, m_words);
  if (record.refusal) return Refused(m_texts.GetUiText(record.refusal), record.cause);
  const CString& doi = record.doi;
  const bool image = record.image;

  CString answer;
  const int asked = CDataSource::Request(u"request~ZPM_METADATA@template~XML@metadata_doi~" + doi + u"@", answer);
  if (asked != 0) return Failed(asked);
  const bool inStore = !answer.IsEmpty();
  // An image e-book adds pictures to a text book already there, so it needs that book first.
  if (image && !inStore) return Keyed(u"文本电子书");
  // Replacing concerns text e-books alone. With the DOI in the store, a text file gives true and
  // is turned away unless overwrite was chosen; an image file gives false and goes on to the
  // upload whatever that choice.
  const bool replace = !image && inStore;
  if (replace && !m_overwrite) return Keyed(u"已经加入书库了");

  reporter.SendRow(kJobStatus, m_texts.GetUiText(u"正在添加"), position);
  // The old book is dropped only once the new file has arrived whole.
  CEbookUpload upload;
  if (const int uploaded = UploadEbook(m_connection, path, upload); uploaded != 0) return Failed(uploaded);
  if (replace) {
    if (m_connection.DropMetadata(doi) != 0) return Keyed(u"ID2_PROMPT_DELETE_BOOK_ERROR");
    // The drop is written out on its own; if that fails, the file ends here and the uploaded book
    // is not imported.
    if (const int flushed = m_connection.FlushAllWithStatus(kAllDatabases); flushed != 0) return Failed(flushed);
  }
  reporter.SendRow(kJobStatus, m_texts.GetUiText(u"正在建立索引"), position);
  ImportRefusal refusal = ImportRefusal::kNone;
  CString cause;
  const int imported = ImportUploadedEbook(m_connection, upload, &refusal, &cause, m_words);
  if (imported == 0) return {kJobRow, m_texts.GetUiText(u"成功添加"), true};
  const char16_t* reason = RefusalKey(refusal);
  CFileOutcome failed = reason ? Refused(m_texts.GetUiText(reason), cause) : Failed(imported);
  // By now the old book has been dropped and flushed, so the row has to say that the failed
  // replacement also cost the old one.
  if (replace) failed.text += m_texts.GetUiText(u"import_old_removed");
  failed.message = kJobRow;
  return failed;
}

}  // namespace

bool IsEbookPath(const CString& path) { return path.GetLength() >= 4 && path.Right(4).CompareNoCase(u".okb") == 0; }

std::vector<CString> ListEbookNames(const CString& folder) {
  std::vector<orvi::DirEntry> entries;
  std::vector<CString> names;
  if (!orvi::GetFileSystem().List(ToFsPath(folder), &entries)) return names;
  for (const orvi::DirEntry& entry : entries) {
    const CString name = CString::FromUtf8(entry.name);
    if (!entry.isFolder && IsEbookPath(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

unsigned ImportEbooksProc(CWorkItem& item, CDataSource& connection, const CUiTexts& texts) {
  const auto start = std::chrono::steady_clock::now();
  const CEbookImporter importer(connection, texts, item.m_overwriteBooks != 0);
  const int count = static_cast<int>(item.m_itemTexts.size());
  int notSaved = 0;  // the first flush that failed
  const auto flush = [&connection, &notSaved] {
    const int flushed = connection.FlushAllWithStatus(kAllDatabases);
    // Keeps the first failing status while later flushes still run, so one failure does not end
    // the job and a later success does not hide it.
    if (notSaved == 0) notSaved = flushed;
  };
  for (int i = 0; i < count; ++i) {
    // The flag is looked at between files: the one in progress runs to its end and the rest get no
    // row. With three files and a stop during the second, two rows appear. The loop is left by
    // break, not return, because the last flush and kJobDone must still follow.
    if (item.m_cancelRequested) {
      item.m_notify->Send(kJobStatus, MakeStatusLine(u"", texts.GetUiTextById(kCancelled)), 100);
      break;
    }
    const CProgressReporter reporter(item.m_notify, item.m_itemTexts[i]);
    const int position = UnitPosition(i, count);
    const CFileOutcome outcome = importer.Import(item.m_itemTexts[i], reporter, position);
    reporter.SendRow(outcome.message, outcome.text, position);
    // Each book is committed as it comes in, so that a stop later loses at most the one in progress.
    if (outcome.imported) flush();
  }
  flush();
  if (notSaved != 0) {
    CProgressReporter(item.m_notify, texts.GetUiText(u"store_not_saved")).SendRow(kJobRow, GetErrorText(notSaved), 100);
  }
  item.m_notify->Send(kJobDone, NeedTimeText(start), 100);
  return 1;
}

void ImportEbooks(const CImportEbooksHost& host) {
  // The null test must come first, since the second test dereferences the connection. texts and
  // rebuildTree are used unchecked, so the host has to set both.
  if (host.connection == nullptr || !StoreMayChange(*host.connection, *host.texts)) return;
  CEbookFileDialog chooser(*host.texts, host.parent);
  if (chooser.exec() != QDialog::Accepted) return;
  CWorkItem item;
  item.m_itemTexts = chooser.m_paths;
  // The order decides more than the look of the report: an image e-book is refused until its text
  // book is in. a_laozi.okb sorts before b_laozi_pictures.okb, so both can come in during one job.
  std::sort(item.m_itemTexts.begin(), item.m_itemTexts.end());
  item.m_overwriteBooks = chooser.m_overwrite ? 1 : 0;
  CDataSource& connection = *host.connection;
  const CUiTexts& texts = *host.texts;
  CProgressDialog progress([&connection, &texts](CWorkItem& work) { return ImportEbooksProc(work, connection, texts); },
                           item, host.parent);
  progress.exec();
  // Runs after a stop or failures too, since some books may have come in or been dropped by then.
  host.rebuildTree();
  CResultDialog report(host.parent);
  report.m_tableXml =
      u"<table>" +
      MakeReportRow(texts.GetUiTextById(kFileColumnTitle).view(), texts.GetUiTextById(kResultColumnTitle).view()) +
      progress.m_log + u"</table>";
  report.exec();
}
