// The connections of the network mode, registered before the login dialog makes one: the
// socket connection and the CGI connection, with the keys of the per-user cipher settings
// (docs/formats/cipher_settings.md). User-interface thread, at start-up.
#pragma once

#include "platform/cstring.h"
#include "ui/platform/ui_text.h"

// True when both are registered. False when the settings file cannot be used (nothing is
// registered then), with *problem in the interface language of texts: what is wrong, the
// file's full path, what the file is for and how a user gets it.
bool RegisterNetworkConnections(const CString& profileFolder, const CUiTexts& texts, CString* problem);
