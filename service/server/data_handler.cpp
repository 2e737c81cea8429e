#include "service/server/data_handler.h"

#include <vector>

#include "common/byte_block.h"
#include "common/file_util.h"
#include "common/path_pieces.h"
#include "common/status_codes.h"
#include "common/text_split.h"
#include "platform/byte_order.h"
#include "service/library/book_store.h"
#include "service/library/chapter_access.h"
#include "service/request/book_table_names.h"
#include "service/server/request_handlers.h"

namespace {

constexpr char16_t kByteType[] = u"data/app";
// RESOURCE has always been answered with this code; clients know it as "not offered".
constexpr int kResourceNotOffered = status::kSharedAccountNoCopy;

std::vector<BYTE> CopyBytes(const BYTE* data, int length) {
  if (data == nullptr || length <= 0) return {};
  return std::vector<BYTE>(data, data + length);
}

// The parts of a resource name ("book DOI/entry", "#part" optional).
struct ResourceName {
  CString resource;  // the name without its part
  CString book;
  CString entry;
};

ResourceName ReadResourceName(const CString& name) {
  const int hash = name.Find(u'#');
  ResourceName read;
  read.resource = hash < 0 ? name : name.Left(hash);
  SplitAtFirst(read.resource, u"/", &read.book, &read.entry);
  return read;
}

// The global id of the book a resource name belongs to.
int BookOfResource(CBookStore& store, const CString& name) REQUIRES(CBookStore::GetLock()) {
  return store.GetBookIdByDoi(ReadResourceName(name).book);
}

bool SameNameNoCase(const CString& name, std::u16string_view other) {
  return name.GetLength() == static_cast<int>(other.size()) && name.CompareNoCase(other) == 0;
}

// True when the resource name ("book DOI/entry", "#part" optional) is a picture of the book: a
// page picture or a glyph picture, which the page model fetches without a token. Never a
// chapter, a page or snippet ("chapter:suffix"), the record, the manifest, the version mark or
// another entry of the package's own ("__..."), whose names packages match in any case.
bool IsPictureResource(CBookStore& store, const CString& name) REQUIRES(CBookStore::GetLock()) {
  const auto [resource, book, entry] = ReadResourceName(name);
  if (book.IsEmpty() || entry.IsEmpty() || entry.Find(u':') >= 0) return false;
  constexpr std::u16string_view kGlyphPrefix = u"__GAIJI";
  if (entry.Left(2) == u"__") return SameNameNoCase(entry.Left(static_cast<int>(kGlyphPrefix.size())), kGlyphPrefix);
  for (const std::u16string_view own : {u"metadata", u"manifest", u"orvireader.version"}) {
    if (SameNameNoCase(entry, own)) return false;
  }
  const int database = store.FindDatabaseOfDoi(book);
  if (database < 1) return false;
  // A chapter is looked for by its DOI as asked and in lower case: packages match their entry
  // names in any case, and the import writes chapter names as the package has them.
  CString lower = entry;
  lower.MakeLower();
  return !store.ChapterExistsInDatabase(database, resource) &&
         !store.ChapterExistsInDatabase(database, book + u"/" + lower);
}

}  // namespace

bool IsProgramFileName(const CString& name) {
  if (name.IsEmpty() || IsPathSeparator(name[0])) return false;
  if (name.Find(u'\0') >= 0 || name.Find(u':') >= 0) return false;
  int start = 0;
  for (int i = 0; i <= name.GetLength(); ++i) {
    if (i < name.GetLength() && !IsPathSeparator(name[i])) continue;
    if (i - start == 2 && name[start] == u'.' && name[start + 1] == u'.') return false;
    start = i + 1;
  }
  return true;
}

int CDataHandler::Process() {
  m_context.StoreLock().AssertHeld();
  switch (GetRequest().GetVerb()) {
    case RequestVerb::kGetTotal: return AnswerTotal();
    case RequestVerb::kGetFile: return AnswerFile();
    case RequestVerb::kResource: return kResourceNotOffered;
    case RequestVerb::kDocumentMatch: return AnswerMatches();
    default: return AnswerData();
  }
}

int CDataHandler::AnswerTotal() {
  CServerHost* host = m_context.Host();
  const std::vector<int> found = host ? host->GetTotal(GetRequest().GetExpr()) : std::vector<int>();
  // Only the chapters of the account's classes are named.
  CIntArray ids(std::vector<int32_t>(found.begin(), found.end()));
  if (!GetRequest().GetUserClassifyFilter(ids, kContentTableName)) ids = CIntArray();
  std::vector<BYTE> bytes;
  bytes.reserve(static_cast<size_t>(ids.GetCount()) * 4);
  for (const int32_t id : ids) orvi::AppendLE32(&bytes, static_cast<uint32_t>(id));
  SetBodyBytes(std::move(bytes), kByteType);
  return status::kOk;
}

int CDataHandler::AnswerFile() {
  const CString name = GetRequest().GetParam(u"doi");
  if (m_context.Host() == nullptr || !IsProgramFileName(name)) return status::kFileDeleted;
  const std::unique_ptr<CByteBlock> block = ReadFileBlock(m_context.ProgramFolder() + name);
  if (!block) return status::kFileDeleted;
  SetBodyBytes(CopyBytes(block->data.get(), block->length), kByteType);
  return status::kOk;
}

int CDataHandler::AnswerMatches() {
  std::unique_ptr<BYTE[]> blob;
  int length = 0;
  CBookStore* store = m_context.Store();
  CServerRequest& request = GetRequest();
  const bool found = store != nullptr &&
                     store->GetDocumentHits(request, request.GetParam(u"doi"), request.GetSecondExpr(), CString(), blob,
                                            length) == status::kOk;
  SetBodyBytes(found ? CopyBytes(blob.get(), length) : std::vector<BYTE>(), kByteType);
  return status::kOk;
}

int CDataHandler::AnswerData() {
  std::unique_ptr<BYTE[]> bytes;
  int length = 0;
  CString type;
  CBookStore* store = m_context.Store();
  const CString name = GetRequest().GetParam(u"doi");
  // A resource asked for with a token is one of a book of the account's classes; without a
  // session only a book's pictures are served, which cannot be narrowed to an account.
  const bool allowed = store != nullptr &&
                       (GetRequest().GetUserId() > 0 ? MayReadBook(GetRequest(), BookOfResource(*store, name))
                                                     : IsPictureResource(*store, name));
  const bool found = allowed && store != nullptr && store->FetchResource(name, bytes, length, type) == status::kOk;
  if (found) SetBodyBytes(CopyBytes(bytes.get(), length), type);
  else SetBodyBytes({}, CString());
  return status::kOk;
}

std::unique_ptr<CServerResponse> CreateDataHandler(CServerContext& context, const CServerRequest& request, uint32_t) {
  return std::make_unique<CDataHandler>(context, request);
}

void RegisterDataHandler() { SetRequestHandlerFactory(RequestHandlerKind::kData, CreateDataHandler); }
