#include "ui/app/network_connections.h"

#include <cstring>

#include "common/cipher_settings.h"
#include "service/client/cgi_connection.h"
#include "service/client/socket_connection.h"
#include "ui/platform/message_sink.h"

bool RegisterNetworkConnections(const CString& profileFolder, CString* problem) {
  CCipherSettings keys;
  if (LoadCipherSettings(profileFolder, &keys, problem) != 0) return false;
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
