/*
 * Keeps one account as two attributes of a small XML file and hands it on to the open store.
 */
#include "service/local/offline_account.h"

#include "common/file_util.h"
#include "common/private_file.h"
#include "common/status_codes.h"
#include "common/xml_access.h"
#include "common/xml_escape.h"
#include "service/local/new_store.h"

int LoadOfflineAccount(const CString& profileFolder, COfflineAccount* account) {
  const CString path = profileFolder + kOfflineAccountFileName;
  if (!FileExists(path)) return status::kFileNotFound;
  // Checked before parsing, so a file open to others gets this status even when its content is bad
  // too.
  if (!IsPrivateFile(path)) return status::kSystemFileWrong;
  const CXmlDocumentPtr doc = LoadXmlFile(path);
  if (!doc) return status::kSystemConfigWrong;
  // With another root element the node is null and its attributes read as empty, which the check
  // below refuses.
  const CXmlNode root = doc->SelectSingleNode(u"/offline_account");
  COfflineAccount read{root.GetAttribute(u"name"), root.GetAttribute(u"password")};
  if (read.name.IsEmpty() || read.password.IsEmpty()) return status::kSystemConfigWrong;
  *account = std::move(read);
  return 0;
}

bool SaveOfflineAccount(const CString& profileFolder, const COfflineAccount& account) {
  // Escaping keeps quotes and angle brackets in a value from ending the attribute or breaking the
  // XML.
  const CString text = u"<?xml version=\"1.0\"?>\r\n<offline_account name=\"" +
                       EscapeXmlAttribute(account.name.view()) + u"\" password=\"" +
                       EscapeXmlAttribute(account.password.view()) + u"\"/>\r\n";
  return WritePrivateTextFile(profileFolder + kOfflineAccountFileName, text.view());
}

int GiveAccountToStore(const COfflineAccount& account) {
  return SetLocalAccount(account.name, account.password, kLocalAccountGroup);
}
