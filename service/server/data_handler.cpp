#include "service/server/data_handler.h"

#include <vector>

#include "common/byte_block.h"
#include "common/file_util.h"
#include "common/path_pieces.h"
#include "common/status_codes.h"
#include "platform/byte_order.h"
#include "service/client/data_source.h"
#include "service/library/book_store.h"
#include "service/server/request_handlers.h"

namespace {

constexpr char16_t kByteType[] = u"data/app";
// RESOURCE has always been answered with this code; clients know it as "not offered".
constexpr int kResourceNotOffered = status::kSharedAccountNoCopy;

std::vector<BYTE> CopyBytes(const BYTE* data, int length) {
  if (data == nullptr || length <= 0) return {};
  return std::vector<BYTE>(data, data + length);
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
  switch (GetRequest().GetVerbCode()) {
    case RequestVerb::kGetTotal:
      return AnswerTotal();
    case RequestVerb::kGetFile:
      return AnswerFile();
    case RequestVerb::kResource:
      return kResourceNotOffered;
    case RequestVerb::kDocumentMatch:
      return AnswerMatches();
    default:
      return AnswerData();
  }
}

int CDataHandler::AnswerTotal() {
  CDataSource* connection = CDataSource::CurrentInstance();
  const std::vector<int> ids = connection ? connection->GetTotal(GetRequest().GetExpr()) : std::vector<int>();
  std::vector<BYTE> bytes(ids.size() * 4);
  for (size_t i = 0; i < ids.size(); ++i) orvi::StoreLE32(bytes.data() + 4 * i, static_cast<uint32_t>(ids[i]));
  SetBodyBytes(std::move(bytes), kByteType);
  return status::kOk;
}

int CDataHandler::AnswerFile() {
  const CString name = GetRequest().GetParam(u"doi");
  const CDataSource* connection = CDataSource::CurrentInstance();
  if (connection == nullptr || !IsProgramFileName(name)) return status::kFileDeleted;
  const std::unique_ptr<CByteBlock> block = ReadFileBlock(connection->GetProgramFolder() + name);
  if (!block) return status::kFileDeleted;
  SetBodyBytes(CopyBytes(block->data.get(), block->length), kByteType);
  return status::kOk;
}

int CDataHandler::AnswerMatches() {
  std::unique_ptr<BYTE[]> blob;
  int length = 0;
  CBookStore* store = CBookStore::GetInstance();
  CServerRequest& request = GetRequest();
  const bool found = store != nullptr && store->GetDocumentHits(request, request.GetParam(u"doi"),
                                                                request.GetSecondExpr(), CString(), blob,
                                                                length) == status::kOk;
  SetBodyBytes(found ? CopyBytes(blob.get(), length) : std::vector<BYTE>(), kByteType);
  return status::kOk;
}

int CDataHandler::AnswerData() {
  std::unique_ptr<BYTE[]> bytes;
  int length = 0;
  CString type;
  CBookStore* store = CBookStore::GetInstance();
  const bool found =
      store != nullptr && store->FetchResource(GetRequest().GetParam(u"doi"), bytes, length, type) == status::kOk;
  if (found) SetBodyBytes(CopyBytes(bytes.get(), length), type);
  else SetBodyBytes({}, CString());
  return status::kOk;
}

std::unique_ptr<CServerResponse> CreateDataHandler(const CServerRequest& request, uint32_t) {
  return std::make_unique<CDataHandler>(request);
}

void RegisterDataHandler() { SetRequestHandlerFactory(RequestHandlerKind::kData, CreateDataHandler); }
