#include "service/library/chapter_access.h"

#include <algorithm>

#include "common/int_array.h"
#include "service/request/request_services.h"
#include "service/request/server_request.h"

bool MayReadChapter(const CServerRequest& request, int chapterId) {
  if (IsServedWithoutSession(request.GetVerbCode(), request.GetParam(u"user"))) return true;
  if (chapterId < 0) return false;
  CIntArray ids;
  ids.Add(chapterId);
  if (!request.GetUserClassifyFilter(ids, kContentTableName)) return false;
  return std::find(ids.begin(), ids.end(), chapterId) != ids.end();
}
