// The session key and the pad text of the request server, and the letter form in which
// enciphered bytes travel as text.
//
// Both values are settings shared with the library server (cipher_settings.txt); the
// process installs them once at start-up. They are never logged, and a copy is wiped
// when it is replaced or cleared.
#pragma once

#include <string>
#include <string_view>

#include "common/cipher_settings.h"
#include "platform/cstring.h"

// Installs the session key and the pad text of settings (the other keys are not kept).
// Any thread; normally called once before the server serves requests.
void SetSessionCipherSettings(const CCipherSettings& settings);
// Forgets and wipes them; tokens and old-form passwords can then be neither made nor read.
void ClearSessionCipherSettings();
// True while a session key is installed.
bool HasSessionCipherSettings();

// The installed pad text; empty when none is installed.
CString GetSessionPadText();

// Enciphers (or deciphers) bytes in place, each 8-byte block on its own, with the session
// key. The size must be a multiple of 8. False, with bytes untouched, when no key is
// installed or the size is not a multiple of 8. Any thread.
bool EncipherWithSessionKey(std::string& bytes);
bool DecipherWithSessionKey(std::string& bytes);

// Two letters per byte, high half first: 'a' + (byte / 16), then 'a' + (byte % 16).
CString BytesToLetterForm(std::string_view bytes);
// The bytes of a letter form. False, with *bytes emptied, when the length is odd or a
// unit lies outside 'a'..'p'.
bool LetterFormToBytes(std::u16string_view letters, std::string* bytes);
