// Files of the per-user folder that only their owner may read or write (mode 0600): the
// saved account and session in "config.xml" and the offline account's credentials.
#pragma once

#include <string_view>

#include "platform/cstring.h"

// Writes text as UTF-16LE with the byte-order mark into path, replacing the file atomically;
// the file has mode 0600 before any byte of the new text is in it. False when it cannot be
// made private or written (the old content then stays).
bool WritePrivateTextFile(const CString& path, std::u16string_view text);

// Narrows the file's mode to 0600, creating it empty when missing; its content stays. False
// when it cannot be opened or changed.
bool MakeFilePrivate(const CString& path);

// True when path is a file that neither group nor others may read or write.
bool IsPrivateFile(const CString& path);
