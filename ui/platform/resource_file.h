// The data files of the program folder's res/ (menus, accelerators, dialog texts), read as XML.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/xml_document.h"

// The path of the file name in res/ of the program folder (orvi::GetProgramFolder).
CString ResourceFilePath(const CString& name);

// Loads the resource file at path. 0 with *document set; status::kFileNotFound when the file
// does not exist, status::kXmlDamaged when it does not parse (*document is then null). Any
// thread.
int LoadResourceFile(const CString& path, CXmlDocumentPtr* document);

// The element children of node in document order; text, comments and instructions are skipped.
std::vector<CXmlNode> ChildElements(const CXmlNode& node);

// The attribute as a decimal number, when it holds exactly one ("12", not "012", " 12" or "");
// false otherwise.
bool ReadIntAttribute(const CXmlNode& element, std::u16string_view name, int* value);
