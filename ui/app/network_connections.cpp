#include "ui/app/network_connections.h"

#include <cstring>

#include "common/cipher_settings.h"
#include "common/file_util.h"
#include "common/status_codes.h"
#include "service/client/cgi_connection.h"
#include "service/client/socket_connection.h"
#include "ui/platform/message_sink.h"

namespace {

// What is wrong, the file, and what it is for. The loader's own text names the line of a
// malformed file, so it is kept for that case; for the others the interface text says it all.
CString SettingsProblem(int status, const CString& path, const CString& detail, const CUiTexts& texts) {
  const char16_t* key = u"cipher_settings_malformed";
  if (status == status::kFileNotFound) {
    key = FileExists(path) ? u"cipher_settings_unreadable" : u"cipher_settings_missing";
  } else if (status == status::kSystemFileWrong) {
    key = u"cipher_settings_open";
  }
  CString text = texts.GetUiText(key) + u"\n" + path + u"\n";
  if (status == status::kSystemConfigWrong) text += u"(" + detail + u")\n";
  return text + u"\n" + texts.GetUiText(u"cipher_settings_purpose");
}

}  // namespace

bool RegisterNetworkConnections(const CString& profileFolder, const CUiTexts& texts, CString* problem) {
  CCipherSettings keys;
  CString detail;
  if (const int status = LoadCipherSettings(profileFolder, &keys, &detail); status != 0) {
    *problem = SettingsProblem(status, profileFolder + kCipherSettingsFileName, detail, texts);
    return false;
  }
  CSocketConnectionSettings socket;
  std::memcpy(socket.framingKey, keys.framingKey, sizeof socket.framingKey);
  // The exchange may run on a worker; the message box comes up on the interface thread.
  socket.notifier = [](const CString& message) { AfxMessageBox(message, MB_OK | MB_ICONWARNING); };
  RegisterSocketConnection(socket);
  CCgiSettings cgi;
  std::memcpy(cgi.replyKey, keys.cgiReplyKey, sizeof cgi.replyKey);
  RegisterCgiConnection(cgi);
  return true;
}
