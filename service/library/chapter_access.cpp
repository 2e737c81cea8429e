/*
 * Answers both read checks by putting a single global id through the request's class filter for
 * the matching table.
 */
#include "service/library/chapter_access.h"

#include <algorithm>

#include "common/int_array.h"
#include "service/request/request_services.h"
#include "service/request/server_request.h"

namespace {

bool MayReadRow(const CServerRequest& request, const CString& table, int id) {
  if (IsServedWithoutSession(request.GetVerb(), request.GetParam(u"user"))) return true;
  if (id < 0) return false;
  CIntArray ids;
  ids.Add(id);
  if (!request.GetUserClassifyFilter(ids, table)) return false;
  // The filter narrows the list in place and can succeed with the id removed, so its return value
  // alone does not grant reading.
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

bool MayReadChapter(const CServerRequest& request, int chapterId) {
  return MayReadRow(request, kContentTableName, chapterId);
}

bool MayReadBook(const CServerRequest& request, int bookId) { return MayReadRow(request, kMetadataTableName, bookId); }
