/*
 * Answers the requests that list, add, replace and remove the address ranges of one client. The
 * caller's right is settled first, then the request's values are checked in a fixed order, and
 * only then is the rights database asked to change; the first check that fails gives the answer.
 * The checks return the finished message, with the empty text meaning that all is well. The rights
 * database reports success as 1, and any other result becomes a failure message.
 */
#include "service/server/admin_ip_ranges.h"

#include "common/ip_text.h"
#include "common/text_validity.h"
#include "service/server/admin_access.h"
#include "service/server/rights_database.h"
#include "service/server/server_response.h"

namespace {

constexpr int kMaxSubUnitLength = 30;

// The refusal of the start and end addresses of the request; empty when they pass.
CString AddressError(const CServerRequest& request) {
  const CString start = request.GetParam(u"startAddress");
  const CString end = request.GetParam(u"endAddress");
  if (!IsIpText(start)) return u"<message type='error'>起始IP位址不正確！</message>";
  if (!IsIpText(end)) return u"<message type='error'>終止IP位址不正確！</message>";
  if (TextToIp(end) < TextToIp(start)) return u"<message type='error'>IP位址範圍不正確！</message>";
  return CString();
}

// The refusal of the sub-unit name and then the addresses; empty when all pass.
CString RangeError(const CString& sub, const CServerRequest& request) {
  if (sub.IsEmpty()) return u"<message type='error'>下屬單位不能為空</message>";
  if (sub.GetLength() > kMaxSubUnitLength) return u"<message type='error'>下屬單位長度不能超過30個字符</message>";
  if (!IsValidNameText(sub)) {
    return u"<message type='error'>下屬單位不能含有如下字符:&lt;&gt;'\" &amp; ? *</message>";
  }
  return AddressError(request);
}

// Expects one of the three changing sub-verbs; whatever is neither DELETE nor ADD is carried out
// as MODIFY.
CString ChangeRanges(CRightsDatabase& rights, int subVerb, int clientId, const CServerRequest& request)
    REQUIRES(CBookStore::GetLock()) {
  const CString start = request.GetParam(u"startAddress");
  const CString end = request.GetParam(u"endAddress");
  // Handled before the sub-unit is read, since a range is removed by its addresses alone.
  if (subVerb == RequestSubVerb::kDelete) {
    const CString error = AddressError(request);
    if (!error.IsEmpty()) return error;
    return rights.DeleteIpRange(clientId, start, end) == 1 ? u"<message type='success'>刪除IP位址成功！</message>"
                                                           : u"<message type='error'>刪除IP位址失敗！</message>";
  }
  // Trimming comes before the checks, so a name of blanks counts as empty, and the trimmed name is
  // the one stored.
  CString sub = request.GetDecodedParam(u"sub");
  sub.Trim(u" ");
  const CString error = RangeError(sub, request);
  if (!error.IsEmpty()) return error;
  if (subVerb == RequestSubVerb::kAdd) {
    return rights.AddIpRange(clientId, sub, start, end) == 1
               ? u"<message type='success'>添加IP位址成功！</message>"
               : u"<message type='error'>添加IP位址失敗,可能是所添加IP位址重復！</message>";
  }
  // The old addresses are not checked for their form; if they match no range, the result is not 1
  // and the failure is answered.
  const int replaced = rights.ReplaceIpRange(clientId, request.GetParam(u"startAddressOld"),
                                             request.GetParam(u"endAddressOld"), sub, start, end);
  return replaced == 1 ? u"<message type='success'>修改IP位址成功！</message>"
                       : u"<message type='error'>修改IP位址失敗！</message>";
}

}  // namespace

void AnswerIpAddressRequest(CServerContext& context, const CAdminCaller& caller, CServerRequest& request,
                            CServerResponse& response) {
  const int clientId = request.GetIntParam(u"client_id");
  const int subVerb = request.GetSubVerbCode();
  switch (subVerb) {
    case RequestSubVerb::kAdd:
    case RequestSubVerb::kModify:
    case RequestSubVerb::kDelete:
      // The right is asked for before any value is checked, so a caller without it gets the
      // refusal even for malformed addresses.
      response.SetXmlBody(0, caller.MayManageClient(clientId)
                                 ? ChangeRanges(context.Rights(), subVerb, clientId, request)
                                 : CString(kAdminRefusalMessage));
      return;
    case RequestSubVerb::kGetList: {
      if (!caller.MayReadClient(clientId)) {
        response.SetXmlBody(0, kAdminRefusalMessage);
        return;
      }
      // May be null even for a caller who passed the check, hence the empty body below.
      const CClientRecord* client = context.Rights().FindClientById(clientId);
      const CString result = request.WriteResultXml(0, 0);
      response.SetBody(0, client ? u"<data>" + result + client->IpRangesXml() + u"</data>" : CString(), u"text/xml");
      return;
    }
    default: return;
  }
}
