// The connections of the network mode, registered before the login dialog makes one: the
// socket connection and the CGI connection, with the keys of the per-user cipher settings
// (docs/formats/cipher_settings.md). User-interface thread, at start-up.
#pragma once

#include "platform/cstring.h"

// True when both are registered; false with *problem saying what is wrong with the settings
// file (nothing registered then).
bool RegisterNetworkConnections(const CString& profileFolder, CString* problem);
