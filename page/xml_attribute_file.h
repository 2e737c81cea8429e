// One attribute of an XML settings file, read or written by XPath: the reader's settings in
// "config.xml" and "context.xml" go through these two functions. Any thread; two threads
// writing one file race (the last replace wins, neither is torn).
#pragma once

#include "platform/cstring.h"

// The attribute of the first node that xpath selects in the file; empty when the file
// cannot be loaded, nothing is selected or the attribute is absent. xpath is the caller's
// constant: outside values never go into it.
CString ReadXmlFileAttribute(const CString& path, const CString& xpath, const CString& name);

// Sets the attribute (adding it when absent) on the first node that xpath selects and
// writes the whole document back as UTF-16LE with the byte-order mark, replacing the file
// atomically. 1 when the file was written; 0 when it cannot be loaded, nothing is selected,
// the name is not an attribute name or the write fails, the file then unchanged.
int WriteXmlFileAttribute(const CString& path, const CString& xpath, const CString& name, const CString& value);
