// The message board of the in-process request server, "message.xml" in the connection's
// data folder (docs/formats/message_xml.md): a UTF-16LE file with the byte-order mark,
//   <message maxID="n"><item id="k" title="..." time="YYYY-MM-DD hh:mm:ss" />...</message>
// newest item first; maxID is the highest id given so far.
//
// Every change replaces the whole file atomically; a file that exists but does not parse
// is reported and kept byte for byte, never written anew. Threads: callers hold the
// store lock, so two changes never meet.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cstring.h"

// The board's text; "<message></message>" when the file cannot be read.
CString ReadMessageBoard(const CString& path);

// Adds the message title (made attribute-safe here) with the time text at the front of
// the board, its id the root's maxID + 1, which becomes the new maxID. A missing file is
// created holding this one message with id 1. status::kOk; status::kXmlDamaged, the file
// untouched, when it exists but does not parse or its maxID cannot grow; status::kFileOpen
// when the new file cannot be written (the old one then stays).
int AddBoardMessage(const CString& path, const CString& title, const CString& time);

// Removes the item of each id; ids no item has are passed over. status::kOk;
// status::kBadParameter when the file is missing or does not parse; status::kFileOpen
// when the changed file cannot be written (the old one then stays).
int DeleteBoardMessages(const CString& path, const std::vector<int32_t>& ids);
