/*
 * Keeps the process's single connection and builds the shared requests and logs on top of it.
 * GetInstance makes the connection once through a registered factory. The static request calls
 * wrap a text with the session token, send it through that connection's virtual SendRequest and
 * decode the reply; the operations above them read the XML or the number in it. The log operations
 * turn their fields into one line and append it to a monthly file below the data folder, so Init
 * has to set that folder first.
 */
#include "service/client/data_source.h"

#include <array>
#include <atomic>

#include "common/date_time_text.h"
#include "common/file_util.h"
#include "common/folders.h"
#include "common/ip_text.h"
#include "common/letter_hex.h"
#include "common/number_text.h"
#include "common/path_pieces.h"
#include "common/status_codes.h"
#include "common/text_validity.h"
#include "common/xml_access.h"
#include "platform/clock.h"
#include "platform/mutex.h"
#include "platform/xsl_stylesheet.h"
#include "service/client/reply_text.h"
#include "service/client/request_builder.h"
#include "service/client/stylesheet_file_cache.h"

namespace {

struct InstanceState {
  // Guards the factories and the parser. The instance pointer is atomic so that it can be read
  // without this lock.
  CMutex mutex;
  std::atomic<CDataSource*> instance{nullptr};
  // Indexed by ConnectionKind, so the size must match the number of its values.
  std::array<CDataSource::Factory, 3> factories GUARDED_BY(mutex);
  std::function<int(const CString&, int&)> tokenParser GUARDED_BY(mutex);
};

InstanceState& State() {
  // Built on first use, so a module that registers its factory during static initialisation finds
  // it ready.
  static InstanceState state;
  return state;
}

// Set by the destructor and not set back here, so it stays true even after a new connection is
// made.
std::atomic<bool> g_closed{false};

// The index is the kind, not the mode: mode 2 means kCgi, which has index 1.
size_t FactoryIndex(ConnectionKind kind) { return static_cast<size_t>(kind); }

// The attribute type of the reply's document element; empty when the reply is not XML.
CString ReplyType(const CString& reply) {
  CXmlDocumentPtr document = LoadXmlString(reply.view());
  if (!document) return CString();
  return document->GetDocumentElement().GetAttribute(u"type");
}

// The status of a server message "<message type='error' id='...'>": its negative id, or status::kBadParameter.
int ErrorReplyStatus(const CString& reply) {
  CXmlDocumentPtr document = LoadXmlString(reply.view());
  const int id = document ? GetXmlAttrInt(document->GetDocumentElement(), u"id") : 0;
  // Only a negative id is passed on: -5 stays -5, while 0, a positive id or an unreadable reply
  // becomes kBadParameter. A refusal therefore cannot look like success or like a valid number.
  return id < 0 ? id : status::kBadParameter;
}

// Sends an already wrapped request through the current connection and reads its text reply.
int SendWrapped(CDataSource& source, const CString& wrapped, CString& contentType, CString& result) {
  int kind = 0;
  int length = 0;
  std::unique_ptr<BYTE[]> buffer;
  const int status = source.SendRequest(wrapped, kind, contentType, length, buffer);
  // Returning here leaves result as it was, though contentType may already have changed. A reply
  // without a buffer also leaves result alone, but counts as success.
  if (status != 0) return status;
  if (buffer && length >= 0) result = StripByteOrderMark(ReplyBytesToText(buffer.get(), length));
  return 0;
}

}  // namespace

ConnectionKind ConnectionKindOfMode(int mode) {
  if (mode == 0) return ConnectionKind::kLocal;
  if (mode == 2) return ConnectionKind::kCgi;
  return ConnectionKind::kSocket;
}

CDataSource::~CDataSource() {
  CDataSource* self = this;
  // Clears the pointer only if it still refers to this object, so destroying some other connection
  // does not unset the current one. The exchange needs a variable because it writes the found
  // value into it on failure.
  State().instance.compare_exchange_strong(self, nullptr);
  g_closed.store(true);
}

CDataSource* CDataSource::GetInstance(int mode) {
  InstanceState& state = State();
  // The usual path takes no lock. The acquire here pairs with the release store below, so a thread
  // that sees the pointer also sees the finished object.
  if (CDataSource* existing = state.instance.load(std::memory_order_acquire)) return existing;
  CMutexLock lock(state.mutex);
  // Another thread may have made the connection while this one waited for the lock; without the
  // second look, two could be made.
  if (CDataSource* existing = state.instance.load(std::memory_order_acquire)) return existing;
  const Factory& factory = state.factories[FactoryIndex(ConnectionKindOfMode(mode))];
  // Nothing is stored in this case, so a later call can still succeed once a factory is
  // registered.
  if (!factory) return nullptr;
  // Runs with the lock held: other first callers and SetFactory wait until it returns.
  CDataSource* made = factory();
  state.instance.store(made, std::memory_order_release);
  return made;
}

CDataSource* CDataSource::CurrentInstance() { return State().instance.load(std::memory_order_acquire); }

// Affects only the next connection to be made; an existing one stays in use.
void CDataSource::SetFactory(ConnectionKind kind, Factory factory) {
  CMutexLock lock(State().mutex);
  State().factories[FactoryIndex(kind)] = std::move(factory);
}

bool CDataSource::WasClosed() { return g_closed.load(); }

int CDataSource::IsClosed() { return WasClosed() ? 1 : 0; }

bool CDataSource::ScanPackages(int) { return false; }

bool CDataSource::Init(const CString&, const CString&, int, const CString& programFolder, const CString& dataFolder) {
  // The separator lets other code append names directly, as MonthlyLogPath does with "log/".
  m_programFolder = AddBackslash(programFolder);
  m_dataFolder = AddBackslash(dataFolder);
  return true;
}

int CDataSource::Start(int) { return 1; }

std::vector<int> CDataSource::GetTotal(const CString&) { return {}; }

CString CDataSource::GetAuthUser() { return m_authUser; }

int CDataSource::BeginImport() { return 0; }

int CDataSource::EndImport() { return 0; }

int CDataSource::GetClassId(const CString&, const CString&) { return 0; }

int CDataSource::GetChapterIdLimit() { return 0; }

bool CDataSource::ResetTemplates() { return false; }

int CDataSource::GetImportRefusal() { return 0; }

CString CDataSource::GetImportCause(const orvi::FsOperationNames& /*names*/) { return CString(); }

int CDataSource::GetBookPackageFault(const orvi::FsOperationNames& /*names*/, CString* /*path*/, CString* /*cause*/) {
  return 0;
}

int CDataSource::CheckStoreWritable() { return 0; }

int CDataSource::Reserved() { return 0; }

int CDataSource::SendUserRequest(const CString& request, CString& contentType, CString& result) {
  // Uses the current connection and its token, even when a member function of another object led
  // here.
  CDataSource* source = CurrentInstance();
  if (!source) return status::kNoDataSource;
  // With token "tok-7", "request~ZPM_PING@" becomes
  // "=user~tok-7@request~ZPM_PING@encoding~utf16@". The request must end with '@' because the
  // encoding pair is joined on without a separator.
  const CString wrapped = u"=user~" + source->m_sessionToken + u'@' + request + u"encoding~utf16@";
  return SendWrapped(*source, wrapped, contentType, result);
}

int CDataSource::SendLoginRequest(const CString& request, CString& contentType, CString& result) {
  CDataSource* source = CurrentInstance();
  if (!source) return status::kNoConnection;
  // There is no user pair, since the session token exists only after the log-in.
  return SendWrapped(*source, u'=' + request + u"encoding~utf16@", contentType, result);
}

int CDataSource::Request(const CString& request, CString& result) {
  CString contentType;
  return SendUserRequest(request, contentType, result);
}

int CDataSource::CheckSessionToken(const CString& token) {
  std::function<int(const CString&, int&)> parser;
  {
    CMutexLock lock(State().mutex);
    // Copied so that the call below runs without the lock: a slow parser blocks nobody, and one
    // that installs another parser does not wait for itself.
    parser = State().tokenParser;
  }
  if (!parser) return status::kBadParameter;
  int sessionNumber = -1;
  return parser(token, sessionNumber);
}

void CDataSource::SetSessionTokenParser(std::function<int(const CString&, int&)> parser) {
  CMutexLock lock(State().mutex);
  State().tokenParser = std::move(parser);
}

int CDataSource::RequestTransformed(const CString& request, const CString& stylesheetPath, CString& result) {
  // The reply is already in result when the transformation starts, which is why a failed
  // transformation leaves the plain reply there.
  const int status = Request(request, result);
  if (stylesheetPath.IsEmpty() || status != 0) return status;
  return TransformReply(stylesheetPath, result);
}

int CDataSource::TransformReply(const CString& stylesheetPath, CString& reply) {
  CXmlDocumentPtr document = LoadXmlString(reply.view());
  if (!document) return status::kSystemException;
  CXslStylesheetPtr stylesheet = CStylesheetFileCache::GetInstance().Get(stylesheetPath);
  // The transformation writes here first, so output from a failed run cannot replace the caller's
  // reply.
  CString output;
  if (!stylesheet || !stylesheet->Transform(*document, &output)) return status::kSystemException;
  reply = output;
  return 0;
}

int CDataSource::DropMetadata(const CString& doi) {
  CString reply;
  const int status = RequestTransformed(u"request~ZPM_METADATA.DROP@" + RequestPair(u"metadata_doi", doi), u"", reply);
  if (status != 0) return status;
  // A reply that is not XML has an empty type and so counts as a refusal.
  return ReplyType(reply) == u"success" ? 0 : status::kBadParameter;
}

int CDataSource::DownloadUserInfo(const CString& path) {
  int kind = 0;
  int length = 0;
  CString contentType;
  std::unique_ptr<BYTE[]> buffer;
  const int status =
      SendRequest(u"user~" + m_sessionToken + u"@request~ZPM_USER_INFO.GET@", kind, contentType, length, buffer);
  if (status != 0) return status;
  const CString text = StripByteOrderMark(ReplyBodyToText(contentType, buffer.get(), length));
  return WriteUnicodeTextFile(path, text.view()) ? 0 : status::kFileDeleted;
}

int CDataSource::SaveUserInfoRequest(const CString& data) {
  CString reply;
  // Letter hex keeps '@' and '~' in the markers from being read as the end of a pair or of a name.
  const int status = Request(u"request~ZPM_USER_INFO.SAVE@data~" + EncodeLetterHex(data) + u'@', reply);
  if (status != 0) return status;
  // Only the type "error" is a refusal here; any other reply gives 0, including one that is not
  // XML.
  return ReplyType(reply) == u"error" ? ErrorReplyStatus(reply) : 0;
}

int CDataSource::ClassIdRequest(const CString& classType, const CString& doi) {
  CString reply;
  const int status =
      Request(u"request~ZPM_CLASS_ID@" + RequestPair(u"doi", doi) + RequestPair(u"classType", classType), reply);
  if (status != 0) return status;
  // A reply that is not a plain number must not pass for class 0.
  return IsIntInRange(reply, INT32_MIN, INT32_MAX) ? TextToInt(reply) : status::kBadParameter;
}

int CDataSource::ClearDatabaseRequest() {
  CString reply;
  Request(u"request~ZPM_DATABASE_CLEAR@", reply);
  return 1;
}

namespace {

// "<data folder>log/<kind>-<month>.log".
CString MonthlyLogPath(const CString& dataFolder, const char16_t* kind, int64_t time) {
  // The month follows local time, as do the times inside the lines, so a record's file and its
  // text agree.
  return dataFolder + u"log/" + kind + u'-' + FormatLocalTime(time, u"%Y-%m") + u".log";
}

CString LogTime(int64_t time) { return FormatLocalTime(time, u"%Y-%m-%d %H:%M:%S"); }

// One record: the fields joined by TAB, each with its control characters replaced so that
// a field can neither split the line nor shift the columns, ended by CR LF.
CString LogLine(std::initializer_list<CString> fields) {
  CString line;
  // A flag is needed because the line can still be empty after the first field: an empty user name
  // must keep its column and its TAB.
  bool first = true;
  for (const CString& field : fields) {
    if (!first) line += u'\t';
    line += MakeLogFieldText(field);
    first = false;
  }
  return line + u"\r\n";
}

// The logs once written in the ANSI code page are UTF-8 without a byte-order mark.
// Runs append (1 on success) on the log file at path; when that fails, makes the log folder
// and runs it once more. Every request is logged: the folder's path is walked only when the
// folder is missing, not at every line.
void AppendMakingLogFolder(const CString& path, int (*append)(const CString& path, const CString& line),
                           const CString& line) {
  if (append(path, line) == 1) return;
  // Keeps the path up to and including its last slash: "d/log/X.log" gives "d/log/".
  CreateFolderPath(path.Left(path.ReverseFind(u'/') + 1));
  // The result is ignored: if this attempt fails too, the line is lost and the caller's work goes
  // on.
  append(path, line);
}

int AppendUtf8(const CString& path, const CString& line) {
  const std::string bytes = line.ToUtf8();
  // The length is counted in bytes after the conversion; U+00E9 is one unit but two bytes.
  return AppendFileData(bytes.data(), static_cast<int>(bytes.size()), path);
}

int AppendUtf16(const CString& path, const CString& line) { return AppendUnicodeTextFile(path, line.view()); }

void AppendUtf8Line(const CString& path, const CString& line) { AppendMakingLogFolder(path, AppendUtf8, line); }

void AppendUtf16Line(const CString& path, const CString& line) { AppendMakingLogFolder(path, AppendUtf16, line); }

}  // namespace

int CDataSource::LogAccess(const CString& user, uint32_t address, int64_t startTime, int64_t endTime) {
  AppendUtf8Line(
      MonthlyLogPath(m_dataFolder, u"Access", endTime),
      LogLine({user, IpToText(address), LogTime(startTime), LogTime(endTime), FormatText(u"%d", endTime - startTime)}));
  return 0;
}

int CDataSource::LogAccessDenied(const CString& user, uint32_t address, int64_t time) {
  AppendUtf8Line(MonthlyLogPath(m_dataFolder, u"AccessDenied", time),
                 LogLine({user, IpToText(address), LogTime(time)}));
  return 0;
}

int CDataSource::LogSearch(const CString& user, uint32_t address, const CString& query) {
  // Read once for both the file name and the line, so a month that changes between the two cannot
  // put a record in the wrong file. LogBrowse and LogAccount do the same.
  const int64_t now = orvi::NowSeconds();
  AppendUtf16Line(MonthlyLogPath(m_dataFolder, u"Search", now),
                  LogLine({user, IpToText(address), LogTime(now), query}));
  return 0;
}

int CDataSource::LogBrowse(const CString& user, uint32_t address, const CString& first, const CString& second) {
  const int64_t now = orvi::NowSeconds();
  AppendUtf16Line(MonthlyLogPath(m_dataFolder, u"Browse", now),
                  LogLine({user, IpToText(address), LogTime(now), first, second}));
  return 0;
}

int CDataSource::LogAccount(const CString& user, uint32_t address, const CString& first, const CString& second) {
  const int64_t now = orvi::NowSeconds();
  AppendUtf16Line(MonthlyLogPath(m_dataFolder, u"Account", now),
                  LogLine({user, IpToText(address), LogTime(now), first, second}));
  return 0;
}

int CDataSource::LogRequest(uint32_t address, int64_t time, const CString& user, const CString& verb,
                            const CString& parameters) {
  AppendUtf16Line(MonthlyLogPath(m_dataFolder, u"OrviRequest", time),
                  LogLine({IpToText(address), LogTime(time), user, verb, parameters}));
  return 0;
}
