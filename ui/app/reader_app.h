// The reader's application object: start-up (folders, settings, language, log-in, account
// values, markers) and exit (settings, markers upload, log-out). The windows come in through
// CAppShell, which the main frame fills; tests give it a recording stand-in.
//
// User-interface thread only. Every start-up failure shows its message and leaves the user's
// settings and markers as they were.
#pragma once

#include <memory>
#include <vector>

#include "page/display_settings.h"
#include "platform/cstring.h"
#include "service/client/data_source.h"
#include "service/client/product_identity.h"
#include "ui/app/account_values.h"
#include "ui/app/offline_connection.h"
#include "ui/app/start_mode.h"
#include "ui/platform/ui_text.h"
#include "ui/search/search_condition.h"

class COrviReaderApp;

// A server of "config.xml"'s //resolve/site; nothing reads the kind, a label of our own.
struct CServerSite {
  CString server;
  CString kind;
};
inline constexpr char16_t kServerSiteKind[] = u"http";

// What start-up needs from the windows.
class CAppShell {
 public:
  virtual ~CAppShell() = default;
  // Network mode: runs the login dialog modally. True on OK, with the dialog's connection and
  // account handed over through COrviReaderApp::AdoptLogin.
  virtual bool RunLoginDialog(COrviReaderApp& app) = 0;
  // The seven mouse-tool cursors for the display settings, in their order; the shell keeps
  // them. Null when one cannot be had: the shell has said which, and start-up ends.
  virtual const HCURSOR* LoadCursors(COrviReaderApp&) {
    static const HCURSOR kNone[CDisplaySettings::kCursorCount] = {};
    return kNone;
  }
  // Makes the main frame and its views and shows it maximised, titled GetWindowTitle(). False
  // when it cannot be made.
  virtual bool CreateMainWindow(COrviReaderApp& app) = 0;
  // Destroys the main frame, at the start of the exit: its pages and views use the markers
  // store and the display settings that the exit then releases.
  virtual void DestroyMainWindow() {}
};

// The product's fixed texts and numbers.
inline constexpr char16_t kClientVersionText[] = u"1.6.028";

// The markers file and the copy kept when its upload failed, in the user folder.
inline constexpr char16_t kMarkersFileName[] = u"reader_mark.xml";
inline constexpr char16_t kUnsentMarkersFileName[] = u"reader_mark.unsent.xml";

class COrviReaderApp {
 public:
  COrviReaderApp(StartMode mode, CAppShell* shell, OfflineConnector connector = OpenLocalConnection);
  ~COrviReaderApp();
  COrviReaderApp(const COrviReaderApp&) = delete;
  COrviReaderApp& operator=(const COrviReaderApp&) = delete;

  // The start-up sequence; false ends the program (non-zero exit), the connection closed.
  bool InitInstance();
  // The exit sequence after a successful start-up; the program's exit code (0).
  int ExitInstance();

  // Hands the login dialog's connection and account to the application, which owns the
  // connection from then on.
  void AdoptLogin(std::unique_ptr<CDataSource> connection, int userId, int userGroup);

  CDataSource* GetDataSource() const { return m_dataSource.get(); }
  StartMode GetStartMode() const { return m_startMode; }
  int GetCodePage() const { return m_codePage; }
  // The language switch (and start-up): the texts of later windows and messages, and Qt's own
  // texts, follow the new code page.
  void SetCodePage(int codePage);
  int GetUserId() const { return m_userId; }
  int GetUserGroup() const { return m_userGroup; }
  bool IsTestAccount() const { return m_testAccount; }
  const CString& GetSessionToken() const { return m_sessionToken; }
  const CAccountValues& GetAccountValues() const { return m_account; }
  int GetImageMode() const { return m_imageMode; }
  void SetImageMode(int mode) { m_imageMode = mode; }
  // The current search condition: the searches replace it, the tree and the result view ask with it.
  CSearchCondition& GetSearchCondition() { return m_searchCondition; }
  const CSearchCondition& GetSearchCondition() const { return m_searchCondition; }
  void SetSearchOptions(int options) { m_searchCondition.m_options = options; }
  int GetVariantMask() const { return m_searchCondition.m_variantMask; }
  void SetVariantMask(int mask) { m_searchCondition.m_variantMask = mask; }
  const CString& GetDefaultVersion() const { return m_defaultVersion; }
  // The class that limits the current search (-1 the whole library) and the first record of
  // the result page shown.
  int GetCurrentClassId() const { return m_currentClassId; }
  void SetCurrentClassId(int classId) { m_currentClassId = classId; }
  int GetResultStart() const { return m_resultStart; }
  void SetResultStart(int start) { m_resultStart = start; }
  // The request keys that ask for match contexts (option bit 32) and match counts (bit 16).
  CString GetMatchOptions() const;
  // Network mode: the servers of the user's "config.xml", in order.
  const std::vector<CServerSite>& GetServerSites() const { return m_serverSites; }
  const CString& GetProductText() const { return m_productText; }
  const CString& GetCopyrightText() const { return m_copyrightText; }
  const CString& GetProgramFolder() const { return m_programFolder; }
  const CString& GetProfileFolder() const { return m_profileFolder; }
  const CString& GetDataFolder() const { return m_dataFolder; }
  const CUiTexts& GetUiTexts() const { return m_texts; }

  CString GetUiText(const CString& key) const { return m_texts.GetUiText(key); }
  CString GetUiTextById(int id) const { return m_texts.GetUiTextById(id); }
  CString GetHtmlFolder() const { return m_profileFolder + u"html/"; }
  CString GetContextPath() const { return m_profileFolder + u"context.xml"; }
  CString GetConfigPath() const { return m_profileFolder + u"config.xml"; }
  // The folder of this user's markers and histories, "U_" and the user id in six digits,
  // made when missing.
  CString GetUserFolder() const;
  static CString GetWindowTitle();

 private:
  bool SetUpFolders();
  // Opens the error log on kErrorLogFileName in "log/" of the data folder (offline) or of the
  // per-user folder; what cannot be opened leaves the log closed, its entries dropped.
  void OpenErrorLog();
  void ReadSettings();
  bool LogIn();
  bool LogInOffline();
  // Fetches (or takes the kept copy of) the markers file and loads the store; a damaged file's
  // notice is appended to notices. False when start-up ends.
  bool LoadMarkers(CString* notices);
  // True when a copy left by a failed upload became the markers file (the download is then skipped).
  bool TakeUnsentMarkers(const CString& markersPath);
  bool ReadAccountValues();
  void UploadMarkers();
  // Shows text and ends start-up (Abandon); false.
  bool Fail(const CString& text);
  // Drops the markers store unchanged and the connection without a log-out.
  void Abandon();
  bool FailStatus(int status);

  StartMode m_startMode;
  CAppShell* m_shell;
  OfflineConnector m_connector;
  CString m_programFolder;
  CString m_profileFolder;
  CString m_dataFolder;
  CUiTexts m_texts;
  int m_codePage = 950;
  int m_offlinePort = 0;
  int m_imageMode = 0;
  CSearchCondition m_searchCondition;
  CString m_defaultVersion;
  int m_currentClassId = -1;
  int m_resultStart = 0;
  CString m_productText;
  CString m_copyrightText;
  std::unique_ptr<CDataSource> m_dataSource;
  CString m_sessionToken;
  int m_userId = 0;
  int m_userGroup = 0;
  bool m_testAccount = false;
  CAccountValues m_account;
  std::vector<CServerSite> m_serverSites;
};
