// The login dialog's part of the user's "config.xml": the default port, the last user name and
// session number, and the most-recently-used list of servers (elements server with ServerIP and
// port under config, the most recent first). Any thread, one document at a time.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/xml_document.h"

// The attribute of the config element as a number (default_port, reader_session); 0 when
// absent or without a document.
int ConfigAttributeInt(const CXmlDocumentPtr& config, const char16_t* name);

// The combo texts of the servers in document order: ServerIP alone when its port is the
// default port, else ServerIP + ":" + port.
std::vector<CString> ServerListTexts(const CXmlDocumentPtr& config);

// Records a successful log-in in the document: reader_session and UserName of config, and the
// server (storedText, port) moved or inserted to the top of the list, never twice. False, with
// the document unchanged, when it has no config element.
bool RecordServerUse(const CXmlDocumentPtr& config, const CString& storedText, int port, int sessionNumber,
                     const CString& userName);

// Writes the document to path as UTF-16LE with a byte-order mark, readable by its owner only
// (it holds the user name and session number). False when it cannot be written; the old file
// is then kept.
bool SaveConfigFile(const CXmlDocumentPtr& config, const CString& path);
