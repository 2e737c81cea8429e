/*
 * Layers the account values into one CAccountValues: the settings reply first, then the user
 * record over it. The order matters, because ApplySettingsReply overwrites both limits whenever
 * its reply parses, while ApplyUserRecord ends by turning a limit still 0 into its default.
 */
#include "ui/app/account_values.h"

#include "common/xml_access.h"

namespace {

void TakeDates(const CXmlNode& node, CAccountValues* values) {
  if (!node) return;
  const CString start = node.GetAttribute(u"startTime");
  const CString end = node.GetAttribute(u"endTime");
  if (!start.IsEmpty()) values->accountStart = start;
  if (!end.IsEmpty()) values->accountEnd = end;
}

}  // namespace

bool KeepsServerMarkers(int userId, bool testAccount) { return !testAccount && userId < kFirstAddressAccountId; }

void ApplySettingsReply(const CString& reply, CAccountValues* values) {
  const CXmlDocumentPtr doc = LoadXmlString(reply.view());
  if (!doc) return;
  const CXmlNode root = doc->GetDocumentElement();
  values->copyLimit = GetXmlAttrInt(root, u"copyLimit");
  values->copyTimeLimit = GetXmlAttrInt(root, u"copyTimeLimit");
}

bool ApplyUserRecord(const CString& reply, int userId, CAccountValues* values) {
  const CXmlDocumentPtr doc = LoadXmlString(reply.view());
  // Work on a copy, so that the refusal below leaves the caller's values untouched although the
  // //client dates are already taken.
  CAccountValues result = *values;
  if (doc) TakeDates(doc->SelectSingleNode(u"//client"), &result);
  if (userId < kFirstAddressAccountId) {
    const CXmlNode user = doc ? doc->SelectSingleNode(u"//user") : CXmlNode();
    if (!user) return false;
    const int copyLimit = GetXmlAttrInt(user, u"copyLimit");
    const int copyTimeLimit = GetXmlAttrInt(user, u"copyTimeLimit");
    if (copyLimit > 0) result.copyLimit = copyLimit;
    if (copyTimeLimit > 0) result.copyTimeLimit = copyTimeLimit;
    // Runs after //client, so each date is overridden separately: with only startTime='u1' here,
    // an endTime of c2 stays.
    TakeDates(user, &result);
  }
  if (result.copyLimit == 0) result.copyLimit = kDefaultCopyLimit;
  if (result.copyTimeLimit == 0) result.copyTimeLimit = kDefaultCopyTimeLimit;
  *values = result;
  return true;
}
