/*
 * Runs the reader from start to exit: folders and settings, log-in, the user's bookmarks and
 * histories, the main window, and the release of it all. InitInstance is a chain whose later steps
 * need what earlier ones left: the settings need the per-user folder, the user's own folder needs
 * the id from the log-in, and markers and account values need the open connection. Offline and
 * online starts differ mainly in the log-in and the data folder, then share one path over
 * m_dataSource. Bookmarks the library could not take at exit wait in a file of their own, which
 * the next start offers to send.
 */
#include "ui/app/reader_app.h"

#include <cerrno>

#include "common/char_variant_map.h"
#include "common/error_log.h"
#include "common/file_util.h"
#include "common/folders.h"
#include "common/number_text.h"
#include "common/path_pieces.h"
#include "common/path_text.h"
#include "common/punctuation.h"
#include "common/status_codes.h"
#include "common/xml_access.h"
#include "page/display_settings.h"
#include "page/marker_store.h"
#include "page/xml_attribute_file.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "service/client/reply_text.h"
#include "service/local/offline_account.h"
#include "storage/tables/classify_scheme_registry.h"
#include "ui/app/profile_setup.h"
#include "ui/app/qt_file_dialog_dates.h"
#include "ui/app/qt_translations.h"
#include "ui/history/history_list.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/shown_error_text.h"

namespace {

constexpr char16_t kNoHomeText[] = u"无法获取用户目录，错误代码: ";
// What LoadMarkers writes when the user has no markers file, so that the store has a document to
// load.
constexpr char16_t kEmptyMarkers[] = u"<markers maxid='1' />";
constexpr int kVariantMapKind = 1;

void ShowError(const CString& text) { AfxMessageBox(text, MB_OK | MB_ICONERROR); }

bool ReplaceFile(const CString& from, const CString& to) {
  return orvi::GetFileSystem().Rename(ToFsPath(from), ToFsPath(to), true).ok();
}

}  // namespace

// The program folder is not known yet, so the texts start with an empty one and the system's code
// page; InitInstance rebuilds them, and ReadSettings then applies the stored page.
COrviReaderApp::COrviReaderApp(StartMode mode, CAppShell* shell, OfflineConnector connector)
    : m_startMode(mode),
      m_shell(shell),
      m_connector(std::move(connector)),
      m_texts(CString(), ResolveUiCodePage(0, SystemCodePage())) {}

COrviReaderApp::~COrviReaderApp() = default;

CString COrviReaderApp::GetWindowTitle() { return CString(u"栖文") + u"阅读器"; }

// Depends on m_userId, so it names the right folder only after the log-in: user 42 gets
// "U_000042/" below the per-user folder. Each call also makes the folder.
CString COrviReaderApp::GetUserFolder() const {
  const CString folder = FormatText(u"%sU_%06d/", m_profileFolder, m_userId);
  CreateFolderPath(folder);
  return folder;
}

// Takes ownership of the connection and records whose session it is. A null connection leaves the
// token empty. LogInOffline does not come through here but sets its fields itself.
void COrviReaderApp::AdoptLogin(std::unique_ptr<CDataSource> connection, int userId, int userGroup) {
  m_dataSource = std::move(connection);
  m_userId = userId;
  m_userGroup = userGroup;
  m_testAccount = userGroup == kTestAccountGroup;
  m_sessionToken = m_dataSource ? m_dataSource->GetSessionToken() : CString();
}

// Returns false in every case, so that a start-up step can report, clean up and stop with one
// return statement.
bool COrviReaderApp::Fail(const CString& text) {
  ShowError(text);
  Abandon();
  return false;
}

// Drops what a broken-off start holds, the connection last. It can run before any of this exists,
// as when SetUpFolders fails ahead of the log-in.
void COrviReaderApp::Abandon() {
  CMarkerStore::ReleaseInstance();
  CHistoryList::ReleaseInstances();
  m_dataSource.reset();
}

bool COrviReaderApp::FailStatus(int status) { return Fail(GetShownErrorText(m_texts, status)); }

bool COrviReaderApp::InitInstance() {
  m_programFolder = AddBackslash(orvi::GetProgramFolder());
  // Rebuilt before SetUpFolders, whose failure messages already come from these texts. The code
  // page is still the constructor's, since the stored one is in a file that SetUpFolders may have
  // yet to copy.
  m_texts = CUiTexts(m_programFolder, m_texts.GetCodePage());
  if (!SetUpFolders()) return false;
  ReadSettings();

  CDisplaySettings* display = CDisplaySettings::GetInstance();
  display->SetPunctuationTable(CDisplaySettings::kVerticalToHorizontal, BuildVerticalToHorizontalMap());
  display->SetPunctuationTable(CDisplaySettings::kHorizontalToVertical, BuildHorizontalToVerticalMap());

  // Collects the markers' and histories' load problems, so that the user gets one warning box
  // instead of several. These problems do not stop the start.
  CString notices;
  if (!LogIn()) return false;
  // Only now: a library folder that does not start, or a new one the user did not want, stays as it was.
  OpenErrorLog();
  RemoveLeftoversOfKilledSaves(GetUserFolder());
  if (!LoadMarkers(&notices) || !ReadAccountValues()) return false;
  // A history file that did not load was set aside (or left alone) or cut: said once, here.
  for (const CHistoryList* list : LoadHistories(GetUserFolder())) {
    notices += GetUiText(HistoryNoticeTextKey(list->GetLoadNotice())) + u"\n" + HistoryNoticeFile(*list) + u"\n";
  }
  if (!notices.IsEmpty()) AfxMessageBox(notices, MB_OK | MB_ICONWARNING);

  CCharVariantMap::GetInstance(kVariantMapKind)->LoadFile(m_programFolder + u"data/hztrans3.dat");
  // Comes before display->Load, which is handed the cursors. Null ends the start without a message
  // from here.
  const HCURSOR* cursors = m_shell->LoadCursors(*this);
  if (!cursors) {
    Abandon();
    return false;
  }
  display->Load(GetContextPath(), m_codePage, cursors, 0, 0);
  if (!m_shell->CreateMainWindow(*this)) {
    Abandon();  // the frame has said what is missing
    return false;
  }
  // Kept for the next offline log-in; written only once start-up has nothing left to refuse.
  if (m_startMode == StartMode::kOffline) {
    WriteXmlFileAttribute(GetConfigPath(), u"//config", u"reader_session", IntToText(m_dataSource->GetSessionNumber()));
  }
  return true;
}

// Must run before ReadSettings, which reads the "context.xml" copied here. The data folder is
// resolved for an offline start only; online it stays empty, and OpenErrorLog goes by that.
bool COrviReaderApp::SetUpFolders() {
  const CString home = orvi::GetUserHomeFolder();
  if (home.IsEmpty()) {
    ShowError(kNoHomeText + IntToText(ENOENT));
    return false;
  }
  m_profileFolder = AddBackslash(orvi::GetProfileFolder());
  if (!SetUpProfileFolder(m_programFolder, m_profileFolder)) return Fail(GetUiText(u"profile_setup_failed"));
  if (m_startMode == StartMode::kOffline) {
    m_dataFolder = ResolveDataFolder(m_programFolder, m_profileFolder);
    if (m_dataFolder.IsEmpty()) return Fail(GetUiText(u"data_folder_failed"));
  }
  return true;
}

void COrviReaderApp::OpenErrorLog() {
  // Offline the log lies beside the store, online in the per-user folder.
  const CString logFolder = (m_dataFolder.IsEmpty() ? m_profileFolder : m_dataFolder) + u"log/";
  CErrorLog::GetInstance()->Open(logFolder + kErrorLogFileName, CErrorLog::kFatal);
}

void COrviReaderApp::ReadSettings() {
  const CString context = GetContextPath();
  m_productText = ReadXmlFileAttribute(context, u"//config/reader", u"product");
  m_copyrightText = ReadXmlFileAttribute(context, u"//config/reader", u"copyright");
  m_defaultVersion = ReadXmlFileAttribute(m_programFolder + u"etc/version.xml", u"//versions", u"default");
  m_searchCondition.m_options = TextToInt(ReadXmlFileAttribute(context, u"//reader/reader_setting", u"option"));
  m_searchCondition.m_variantMask = TextToInt(ReadXmlFileAttribute(context, u"//reader/reader_setting", u"variant"));
  m_offlinePort = TextToInt(ReadXmlFileAttribute(context, u"//config", u"port"));
  m_imageMode = ReadXmlFileAttribute(context, u"//reader/reader_setting", u"HideImage") == u"1" ? 2 : 0;
  const int stored = TextToInt(ReadXmlFileAttribute(context, u"//reader/reader_setting", u"codepage"));
  // Last, because SetCodePage hands the page on to the texts, the captions and Qt. The system's
  // page is passed along for ResolveUiCodePage to choose from with the stored one.
  SetCodePage(ResolveUiCodePage(stored, SystemCodePage()));
}

// The order matters: InstallQtTranslation copies some interface texts into its translator when it
// makes it, so m_texts must have the new page by then, or those texts would stay in the earlier
// language.
void COrviReaderApp::SetCodePage(int codePage) {
  m_codePage = codePage;
  m_texts.SetCodePage(codePage);
  CDisplaySettings::GetInstance()->SetCaptionCodePage(codePage);
  InstallQtTranslation(codePage, m_texts);
  InstallQtFileDialogDates(codePage);
}

// Turns two option bits into request fields: options 48 (32 + 16) give "context~1@match~1@", 16
// alone gives "match~1@", and with neither bit the result is empty.
CString COrviReaderApp::GetMatchOptions() const {
  constexpr int kMatchContexts = 32;
  constexpr int kMatchCounts = 16;
  CString options;
  if (m_searchCondition.m_options & kMatchContexts) options += u"context~1@";
  if (m_searchCondition.m_options & kMatchCounts) options += u"match~1@";
  return options;
}

// Online, the sites of "config.xml" are added to the server list before the dialog runs; a file
// that does not load adds none. An accepted dialog is not enough: it must also have left a
// connection.
bool COrviReaderApp::LogIn() {
  if (m_startMode == StartMode::kOffline) return LogInOffline();
  if (const CXmlDocumentPtr config = LoadXmlFile(GetConfigPath())) {
    for (const CXmlNode& site : config->SelectNodes(u"//resolve/site")) {
      m_serverSites.push_back({site.GetAttribute(u"server"), kServerSiteKind});
    }
  }
  return m_shell->RunLoginDialog(*this) && m_dataSource != nullptr;
}

// Logs in with the stored account instead of a dialog. Each failure gets its own message: no
// account file, an unusable one, a connection that does not open, an account the library refuses,
// or another log-in error.
bool COrviReaderApp::LogInOffline() {
  COfflineAccount account;
  const int accountStatus = LoadOfflineAccount(m_profileFolder, &account);
  const CString accountPath = m_profileFolder + kOfflineAccountFileName;
  // The load comes first and the existence check only explains its failure: a missing file means
  // offline use was never set up, while one that exists is named for mending.
  if (accountStatus != 0 && !FileExists(accountPath)) return Fail(GetUiText(u"offline_not_set_up"));
  if (accountStatus != 0) {
    const CString reason = accountStatus == status::kSystemConfigWrong
                               ? GetUiText(u"file_damaged")
                               : GetShownErrorText(m_texts, accountStatus) + u"\n";
    return Fail(reason + accountPath + u"\n" + GetUiText(u"offline_account_mend"));
  }
  // InitInstance stores the session number once the start has succeeded, and ExitInstance sets it
  // to 0. After a session numbered 7 that never reached its exit, 7 is still here and goes to
  // Login.
  const int sessionNumber = TextToInt(ReadXmlFileAttribute(GetConfigPath(), u"//config", u"reader_session"));
  CString problem;
  m_dataSource = m_connector({m_profileFolder, m_programFolder, m_dataFolder, m_offlinePort, m_codePage}, &problem);
  if (!m_dataSource) return Fail(GetUiText(u"offline_init_failed") + (problem.IsEmpty() ? u"" : u"\n" + problem));
  int tokenLength = 0;
  CString token;
  const int result = m_dataSource->Login(account.name, account.password, kProductId, sessionNumber, kLocalAccountGroup,
                                         kClientVersion, tokenLength, token, CString());
  // The user typed no password: the account file and this library do not agree.
  if (result == status::kWrongPassword || result == status::kUserNotFound) {
    // Names the data folder and spells out a command that starts the offline reader on that same
    // folder.
    return Fail(GetUiText(u"offline_account_refused") + m_dataFolder + u"\n" + GetUiText(u"offline_account_reuse") +
                u"\nORVI_DATA_DIR=" + m_dataFolder + u" " + m_programFolder + u"tools/start_offline.sh");
  }
  // Login answers with one number: a negative one is an error status, any other is the user's id.
  if (result < 0) return FailStatus(result);
  m_userId = result;
  m_userGroup = kLocalAccountGroup;
  m_sessionToken = token;
  return true;
}

// Brings the bookmarks file into place and loads it. For an account with server markers, a
// leftover file is moved aside first, then offered for sending, and only then does the download
// write to the same path.
bool COrviReaderApp::LoadMarkers(CString* notices) {
  const CString path = GetUserFolder() + kMarkersFileName;
  if (KeepsServerMarkers(m_userId, m_testAccount)) {
    // The exit deletes the file once the library holds it: one still here is the last session's,
    // which an exit that was cut short may not have sent. It is offered before the download.
    if (FileExists(path) && !ReplaceFile(path, GetUserFolder() + kUnsentMarkersFileName)) {
      return Fail(GetUiText(u"markers_kept_failed"));
    }
    // True means that the unsent bookmarks now are the markers file; a download would then write
    // over them.
    if (!TakeUnsentMarkers(path)) {
      const int status = m_dataSource->DownloadUserInfo(path);
      if (status != 0) return FailStatus(status);
    }
  }
  // Reached without a file by an account that keeps no server markers, or when the download left
  // none.
  if (!FileExists(path)) WriteUnicodeTextFile(path, kEmptyMarkers);
  CMarkerStore* store = CMarkerStore::GetInstance();
  // A damaged file does not end the start: the user is told where it was set aside, or that it
  // could not be moved.
  if (store->Load(path) == status::kXmlDamaged) {
    const CString& aside = store->GetAsidePath();
    *notices += aside.IsEmpty() ? GetUiText(u"markers_not_moved") + u"\n" + path + u"\n"
                                : GetUiText(u"markers_set_aside") + u"\n" + aside + u"\n";
  }
  return true;
}

// True only when the unsent file has become this session's markers file. With nothing unsent, a
// refused offer or a successful upload it gives false, and LoadMarkers downloads the server's
// copy, which after an upload comes from what was just sent.
bool COrviReaderApp::TakeUnsentMarkers(const CString& markersPath) {
  const CString unsent = GetUserFolder() + kUnsentMarkersFileName;
  if (!FileExists(unsent)) return false;
  if (AfxMessageBox(GetUiText(u"unsent_markers_offer"), MB_YESNO | MB_ICONQUESTION) != IDYES) {
    // A no discards these bookmarks for good; otherwise the same question would come back at the
    // next start.
    ForceDeleteFile(unsent);
    return false;
  }
  const int status = m_dataSource->SaveUserInfo(ReadUnicodeTextFile(unsent));
  if (status == 0) {
    ForceDeleteFile(unsent);
    return false;
  }
  // The server still lacks them: this session works on them and the exit sends them again.
  ShowError(GetShownErrorText(m_texts, status) + u"\n" + GetUiText(u"markers_kept"));
  return ReplaceFile(unsent, markersPath);
}

// Makes two requests under the session's token: the settings first, then the user's own record.
// Both fill m_account, and the main window is made only after both have been applied.
bool COrviReaderApp::ReadAccountValues() {
  const CString user = u"user~" + m_dataSource->GetSessionToken() + u"@";
  int kind = 0;
  int length = 0;
  CString contentType;
  std::unique_ptr<BYTE[]> buffer;
  int status = m_dataSource->SendRequest(user + u"request~ZPM_SETTING.GET@", kind, contentType, length, buffer);
  if (status != 0) return FailStatus(status);
  ApplySettingsReply(ReplyBodyToText(contentType, buffer.get(), length), &m_account);

  // The reply variables serve both requests, so the first reply is cleared before the second is
  // sent.
  buffer.reset();
  length = 0;
  status = m_dataSource->SendRequest(FormatText(u"%srequest~ZPM_USER.GET@user_id~%d@", user, m_userId), kind,
                                     contentType, length, buffer);
  // Looser than the check above: only a negative status ends here. A positive one counts as an
  // empty record, and ApplyUserRecord decides whether the start can go on.
  if (status < 0) return FailStatus(status);
  const CString record = status == 0 ? ReplyBodyToText(contentType, buffer.get(), length) : CString();
  if (!ApplyUserRecord(record, m_userId, &m_account)) return Fail(GetUiText(u"user_record_missing"));
  return true;
}

// Takes the session down in order: the window first, then the bookmarks' upload while the
// connection is still logged in, then the log-out, and the shared instances after that. Without a
// connection or a token, upload and log-out are skipped.
int COrviReaderApp::ExitInstance() {
  m_shell->DestroyMainWindow();
  WriteXmlFileAttribute(GetContextPath(), u"//reader/reader_setting", u"option",
                        IntToText(m_searchCondition.m_options));
  if (m_dataSource && !m_dataSource->GetSessionToken().IsEmpty()) {
    if (KeepsServerMarkers(m_userId, m_testAccount)) UploadMarkers();
    CString reply;
    CDataSource::Request(u"request~ZPM_LOGOUT@", reply);
    m_dataSource.reset();
  }
  CMarkerStore::ReleaseInstance();
  CHistoryList::ReleaseInstances();
  CCharVariantMap::ReleaseInstance(kVariantMapKind);
  CErrorLog::ReleaseInstance();
  CClassifySchemeRegistry::ReleaseInstance();
  // Marks a regular end, so that the next offline log-in does not pass on this session's number.
  WriteXmlFileAttribute(GetConfigPath(), u"//config", u"reader_session", u"0");
  CDisplaySettings::ReleaseInstance();
  return 0;
}

// Sends the bookmarks file and deletes it once the library has taken it. After a failure it is
// renamed to the unsent file, which TakeUnsentMarkers offers at the next start.
void COrviReaderApp::UploadMarkers() {
  // The store writes its last changes and goes first, so that nothing writes the file after
  // it has been sent and removed.
  CMarkerStore::ReleaseInstance();
  const CString path = GetUserFolder() + kMarkersFileName;
  const int status = m_dataSource->SaveUserInfo(ReadUnicodeTextFile(path));
  if (status == 0) {
    ForceDeleteFile(path);
    return;
  }
  // The session's bookmarks exist only in this file: it waits for the next start.
  ShowError(GetShownErrorText(m_texts, status) + u"\n" + GetUiText(u"markers_kept"));
  // If the rename fails, the file keeps its usual name, and LoadMarkers tries the same move at the
  // next start.
  if (!ReplaceFile(path, GetUserFolder() + kUnsentMarkersFileName)) ShowError(GetUiText(u"markers_kept_failed"));
}
