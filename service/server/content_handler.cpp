#include "service/server/content_handler.h"

#include <vector>

#include "common/date_time_text.h"
#include "common/error_log.h"
#include "common/error_text.h"
#include "common/file_util.h"
#include "common/folders.h"
#include "common/number_text.h"
#include "common/path_pieces.h"
#include "common/path_text.h"
#include "common/status_codes.h"
#include "common/text_split.h"
#include "common/text_validity.h"
#include "common/xml_access.h"
#include "common/xml_escape.h"
#include "platform/byte_order.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "service/library/book_store.h"
#include "service/library/chapter_access.h"
#include "service/library/global_id.h"
#include "service/library/query_result_cache.h"
#include "service/server/message_board.h"
#include "service/server/request_handlers.h"
#include "service/server/rights_database.h"

namespace {

// Makes folder, a child of base; a new one is synced into base, so that a crash cannot take it
// away with the files later written and synced inside it.
bool MakeDurableFolder(const CString& base, const CString& folder) {
  if (FileExists(folder)) return true;
  return CreateFolderPath(folder) && orvi::GetFileSystem().SyncFolder(ToFsPath(base)).ok();
}

// The sub-verbs the message board answers itself.
bool IsBoardSubVerb(int subVerb) {
  return subVerb == RequestSubVerb::kGet || subVerb == RequestSubVerb::kAdd || subVerb == RequestSubVerb::kDelete;
}

constexpr uint32_t kLocalHostAddress = 0x7F000001;  // 127.0.0.1

constexpr char16_t kDropSucceeded[] = u"<message type='success'>刪除成功！</message>";
constexpr char16_t kDropFailed[] = u"<message type='error'>刪除失败！</message>";
constexpr char16_t kMessageAdded[] = u"<message type='success'>添加消息成功！</message>";
constexpr char16_t kMessagesDeleted[] = u"<message type='success'>删除消息成功！</message>";
constexpr char16_t kNoMarkers[] = u"<markers maxid='1' />";

// The package kinds a book may keep in its database's package folder.
constexpr int kPackageKinds[] = {1, 4};

}  // namespace

CContentHandler::CContentHandler(CServerContext& context, const CServerRequest& request, uint32_t clientAddress)
    : CServerResponse(request), m_context(context), m_clientAddress(clientAddress) {}

int CContentHandler::Process() {
  m_context.StoreLock().AssertHeld();
  const int subVerb = GetRequest().GetSubVerbCode();
  RequestVerb verb = GetRequest().GetVerb();
  if (verb == RequestVerb::kClassId) return ProcessClassId();
  // RECORD is MESSAGE but for GET_LIST; a sub-verb without a case on the board is METADATA's.
  const bool board = verb == RequestVerb::kMessage ||
                     (verb == RequestVerb::kRecord && subVerb != RequestSubVerb::kGetList);
  if (board && IsBoardSubVerb(subVerb)) return ProcessMessage();
  CBookStore* store = m_context.Store();
  if (store == nullptr) return status::kBadParameter;
  if (board) verb = RequestVerb::kMetadata;
  switch (verb) {
    case RequestVerb::kPage:
    case RequestVerb::kDocument: return ProcessDocument(*store);
    case RequestVerb::kToc: return ProcessToc(*store);
    case RequestVerb::kMetadata:
      return subVerb == RequestSubVerb::kDrop ? ProcessDrop(*store) : ProcessMetadata(*store);
    case RequestVerb::kRecord: return ProcessRecordList(*store);
    case RequestVerb::kUserInfo: return ProcessUserInfo(*store);
    default:  // DICTIONARY, FILE: never served
      return status::kBadParameter;
  }
}

int CContentHandler::ProcessDocument(CBookStore& store) {
  CServerRequest& request = GetRequest();
  const CString version = request.GetParam(u"version");
  const CString expression = request.GetSecondExpr();
  const CString doi = request.GetParam(u"doi");
  CString text;
  CString mimeType;
  CString bookText;
  CString chapterTitle;
  const int found =
      request.GetVerb() == RequestVerb::kPage
          ? store.GetDocument(request, doi, expression, version, 1, text, mimeType, bookText, chapterTitle)
          : store.GetMarkedDocument(request, doi, expression, version, 1, text, mimeType, bookText, chapterTitle);
  if (found != 0 || text.IsEmpty()) {
    // The reply is kBadParameter whatever the cause (no right, no such chapter); the log keeps it.
    if (found != 0) {
      m_context.Log().Fatal(u"文档请求被拒绝(%d):%s--%s", found, GetErrorText(found), MakeLogFieldText(doi));
    }
    return status::kBadParameter;
  }
  SetBody(0, text, mimeType);

  CString head;
  CString tail;
  SplitAtFirst(doi, u"/", &head, &tail);
  if (tail != u"__TOC") LogBrowse(bookText, chapterTitle);
  return 0;
}

void CContentHandler::LogBrowse(const CString& bookText, const CString& chapterTitle) {
  CServerHost* host = m_context.Host();
  CUserRecord* user = RequestUser();
  if (host == nullptr || user == nullptr) return;
  const CSessionRecord* session = user->FindSession(GetRequest().GetSessionNumber());
  if (session == nullptr) return;
  host->LogBrowse(user->m_name, session->m_address, bookText, chapterTitle);
}

int CContentHandler::ProcessToc(CBookStore& store) {
  CServerRequest& request = GetRequest();
  const CString doi = request.GetParam(u"doi");
  const int database = store.FindDatabaseOfDoi(doi);
  // A DOI no book has is unknown, as it is to PAGE and DOCUMENT, not an empty answer; a book outside
  // the account's classes is answered as a missing one.
  if (database < 1 || !MayReadBook(request, store.GetBookIdInDatabase(database, doi))) {
    return status::kBadParameter;
  }
  const CString metadata = store.GetBookDataByDoi(database, doi);
  CXmlDocumentPtr document = LoadXmlString(metadata.view());
  if (!document) return 0;
  const bool topLevel = SelectNodeText(document->GetDocumentNode(), u"//HideTitleLevel2") == u"1";
  const CString tableDoi = doi + (topLevel ? u"/__TOP_TOC" : u"/__TOC");
  CString table;
  CString mimeType;
  CString bookText;
  CString chapterTitle;
  if (store.GetMarkedDocument(request, tableDoi, u"", u"", 1, table, mimeType, bookText, chapterTitle) != 0) {
    table.Empty();
  }
  SetBody(0, u"<books>" + metadata + table + u"</books>", u"text/xml");
  return 0;
}

CUserRecord* CContentHandler::RequestUser() { return m_context.Rights().FindUserById(GetRequest().GetUserId()); }

bool CContentHandler::MayDropBooks() {
  CUserRecord* user = RequestUser();
  if (user == nullptr) return false;
  if (user->IsAdministrator()) return true;
  if (user->m_group != kGroupOrdinary || m_clientAddress != kLocalHostAddress) return false;
  const CSessionRecord* session = user->FindSession(GetRequest().GetSessionNumber());
  return session != nullptr && session->m_address == kLocalHostAddress;
}

bool CContentHandler::IsAdministratorRequest() {
  const CUserRecord* user = RequestUser();
  return user != nullptr && user->IsAdministrator();
}

int CContentHandler::Refuse() {
  SetXmlBody(0, FormatText(u"<message type='error' id='%d'>%s</message>", status::kNoRight,
                           EscapeXmlText(GetErrorText(status::kNoRight))));
  return 0;
}

int CContentHandler::ProcessDrop(CBookStore& store) {
  if (!MayDropBooks()) return Refuse();
  const CString doi = GetRequest().GetParam(u"metadata_doi");
  // The reader names no database: the book's own is used.
  int database = GetRequest().GetIntParam(u"db_id");
  if (database < 1) database = store.FindDatabaseOfDoi(doi);
  // Found first, since DeleteBook answers 0 for a book that is not there.
  const int bookId = doi.IsEmpty() ? -1 : store.GetBookIdInDatabase(database, doi);
  if (bookId < 0 || store.DeleteBook(database, doi) != 0) {
    SetXmlBody(0, kDropFailed);
    return 0;
  }
  m_context.ResultCache().Reset();
  // Only the files of this book, and only once its rows are gone on disk too: until that commit
  // the committed rows still name them.
  for (const int kind : kPackageKinds) {
    const CString path = store.GetPackagePath(database, RowOfGlobalId(bookId), kind);
    if (!path.IsEmpty()) store.GetDatabaseSet().AfterCommit(database, path);
  }
  SetXmlBody(0, kDropSucceeded);
  return 0;
}

int CContentHandler::ProcessMetadata(CBookStore& store) {
  CServerRequest& request = GetRequest();
  const CString metadataDoi = request.GetParam(u"metadata_doi");
  // Books outside the account's classes are answered as missing ones.
  if (!metadataDoi.IsEmpty()) {
    const int database = store.FindDatabaseOfDoi(metadataDoi);
    const bool readable = MayReadBook(request, store.GetBookIdInDatabase(database, metadataDoi));
    SetBody(0, readable ? store.GetBookDataByDoi(database, metadataDoi) : CString(), u"text/xml");
    return 0;
  }
  const CString documentDoi = request.GetParam(u"document_doi");
  if (!documentDoi.IsEmpty()) {
    const int bookId = store.GetBookIdOfChapter(documentDoi);
    SetBody(0, MayReadBook(request, bookId) ? store.GetBookData(bookId) : CString(), u"text/xml");
    return 0;
  }
  const CString metadataId = request.GetParam(u"metadata_id");
  if (metadataId.IsEmpty()) return status::kBadParameter;
  const int bookId = request.GetIntParam(u"metadata_id");
  CString item = store.MetadataListXml(
      request, MayReadBook(request, bookId) ? CIntArray(std::vector<int32_t>{bookId}) : CIntArray());
  if (request.GetParam(u"client_type") == u"web_modify") {
    item = FormatText(u"<item id='%s' pos='0' checked='0' booked='0' >%s</item>", EscapeXmlAttribute(metadataId.view()),
                      item);
  }
  SetBody(0,
          u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<data>\r\n" + item + request.WriteResultXml(1, 0) +
              u"</data>\r\n",
          u"text/xml");
  return 0;
}

int CContentHandler::ProcessRecordList(CBookStore& store) {
  CUserRecord* user = RequestUser();
  if (user == nullptr) return status::kUserNotFound;
  const CSessionRecord* session = user->FindSession(GetRequest().GetSessionNumber());
  if (session == nullptr) return status::kSessionTimedOut;
  SetBody(0, store.BookListXml(GetRequest(), session->GetSelectedBooks(), false), u"text/xml");
  return 0;
}

int CContentHandler::ProcessMessage() {
  const CString dataFolder = m_context.DataFolder();
  if (dataFolder.IsEmpty()) return status::kBadParameter;
  const CString path = JoinPath(dataFolder, u"message.xml");
  switch (GetRequest().GetSubVerbCode()) {
    case RequestSubVerb::kGet: SetBody(0, ReadMessageBoard(path), u"text/xml"); return 0;
    case RequestSubVerb::kAdd: {
      if (!IsAdministratorRequest()) return Refuse();
      const int added =
          AddBoardMessage(path, GetRequest().GetDecodedParam(u"title"), DateTimeToText(orvi::NowSeconds()));
      if (added != 0) return added;
      SetXmlBody(0, kMessageAdded);
      return 0;
    }
    case RequestSubVerb::kDelete: {
      if (!IsAdministratorRequest()) return Refuse();
      const int deleted = DeleteBoardMessages(path, SplitToInts(GetRequest().GetParam(u"message_id"), u','));
      if (deleted != 0) return deleted;
      SetXmlBody(0, kMessagesDeleted);
      return 0;
    }
    default:  // never reached: Process routes other sub-verbs to METADATA
      return status::kBadParameter;
  }
}

int CContentHandler::ProcessUserInfo(CBookStore& store) {
  const int userId = GetRequest().GetUserId();
  // Never the shared file of a failed session check.
  if (userId < 1) return status::kUserNotFound;
  const CString base = store.GetBasePath();
  if (base.IsEmpty()) return status::kBadParameter;
  const CString folder = JoinPath(base, u"data");
  const CString path = JoinPath(folder, FormatText(u"mark_%d.xml", userId));
  switch (GetRequest().GetSubVerbCode()) {
    case RequestSubVerb::kSave: {
      // GET hands the file back as the XML reply: text that is not XML is refused, the old file
      // kept. Empty text stands for no markers.
      const CString markers = GetRequest().GetDecodedParam(u"data");
      if (!markers.IsEmpty() && !LoadXmlString(markers.view())) return status::kBadParameter;
      if (!MakeDurableFolder(base, folder)) return status::kFileOpen;
      return WriteUnicodeTextFile(path, markers.view()) ? 0 : status::kFileOpen;
    }
    case RequestSubVerb::kGet: {
      CString markers = ReadUnicodeTextFile(path);
      if (markers.IsEmpty()) markers = kNoMarkers;
      // The text and its zero unit, both counted in the length.
      std::vector<BYTE> bytes;
      orvi::AppendUtf16LE(&bytes, markers.view());
      bytes.insert(bytes.end(), {0, 0});
      SetBodyBytes(std::move(bytes), u"text/xml");
      return 0;
    }
    default: return 0;
  }
}

int CContentHandler::ProcessClassId() {
  CServerHost* host = m_context.Host();
  if (host == nullptr) return status::kBadParameter;
  const CString doi = GetRequest().GetParam(u"doi");
  CString book;
  CString rest;
  SplitAtFirst(doi, u"/", &book, &rest);
  // The class of a book outside the account's classes is not told: 0, as for no class.
  CBookStore* store = m_context.Store();
  const bool mayRead = store != nullptr && MayReadBook(GetRequest(), store->GetBookIdByDoi(book));
  SetBody(0, IntToText(mayRead ? host->GetClassId(GetRequest().GetParam(u"classType"), doi) : 0), u"text/plain");
  return 0;
}

void RegisterContentHandler() {
  SetRequestHandlerFactory(RequestHandlerKind::kContent,
                           [](CServerContext& context, const CServerRequest& request, uint32_t clientAddress) {
                             return std::make_unique<CContentHandler>(context, request, clientAddress);
                           });
}
