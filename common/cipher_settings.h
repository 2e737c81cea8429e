// The cipher keys and the pad text shared with the library server, read from a settings
// file of the per-user folder that only its owner may read (docs/formats/cipher_settings.md).
//
// None of these values is ever built into the program, logged or shown.
#pragma once

#include "common/status_codes.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The file's name inside the per-user folder.
inline constexpr char16_t kCipherSettingsFileName[] = u"cipher_settings.txt";

struct CCipherSettings {
  static constexpr int kKeySize = 16;
  static constexpr int kPadTextLength = 8;

  BYTE framingKey[kKeySize] = {};   // socket frames
  BYTE cgiReplyKey[kKeySize] = {};  // CGI reply bodies
  BYTE sessionKey[kKeySize] = {};   // session tokens and stored passwords
  CString padText;                  // appended to passwords shorter than 8 characters

  CCipherSettings() = default;
  CCipherSettings(const CCipherSettings& other);
  CCipherSettings& operator=(const CCipherSettings& other);
  ~CCipherSettings();

  // Wipes every key byte and the pad text.
  void Clear();
};

// Reads userFolder + "/" + kCipherSettingsFileName into *settings. Returns 0 on success;
// status::kFileNotFound when the file is missing or cannot be read; status::kSystemFileWrong when
// its mode lets group or others read or write it; status::kSystemConfigWrong when its content is
// malformed (an unknown, repeated or missing name, a key that is not 32 hex digits, a pad text that
// is not 8 characters). On failure *settings is cleared and, when problem is given, *problem says
// what is wrong and where (never a value). Everything read is wiped before returning. Any thread.
int LoadCipherSettings(const CString& userFolder, CCipherSettings* settings, CString* problem = nullptr);
