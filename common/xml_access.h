// Loading XML with the system's one set of settings, and reading node texts, int and
// rectangle attributes and interface texts.
#pragma once

#include <string_view>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"
#include "platform/xml_document.h"

// The file as a document, white space kept; null when the path is empty, the file does
// not exist or does not parse. Nothing is reported. The caller shares the document. Any
// thread may call it.
CXmlDocumentPtr LoadXmlFile(const CString& path);

// The UTF-16 text as a document with the settings of LoadXmlFile; null when the text is
// null or empty or does not parse. Any thread may call it.
CXmlDocumentPtr LoadXmlString(const char16_t* text);
CXmlDocumentPtr LoadXmlString(std::u16string_view text);
// True exactly when LoadXmlString(text) gives a document; builds none. Any thread may call it.
bool IsWellFormedXmlString(std::u16string_view text);
// CXmlDocument::ReadElementAttributes of text with the settings of LoadXmlString: for each
// element FindElements(name, parentName) selects, the values of the named attributes, without a
// tree; they may be views into text. False exactly when LoadXmlString(text) gives no document.
// Any thread may call it.
bool ReadXmlStringAttributes(std::u16string_view text, std::u16string_view name, std::u16string_view parentName,
                             const std::vector<std::u16string_view>& names, CXmlAttributeTable* found);

// The text of the first node that xpath selects under node (its own and its
// descendants' text), trimmed of blank, TAB, CR, LF and U+3000 at both ends; empty when
// nothing matches. Outside values go in through variables ($name), never into xpath.
CString SelectNodeText(const CXmlNode& node, const CString& xpath, const CXPathVariables& variables = {});

// The attribute read as a decimal int the way "%d" reads it (leading white space, sign,
// digits, beyond int32 saturated); 0 when the element is null, the attribute is missing
// or holds no number.
int GetXmlAttrInt(const CXmlNode& element, const char16_t* name);

// The attribute read as "%d,%d,%d,%d" into left, top, right, bottom; each number that is
// missing or unreadable is 0, all four when the element is null or the attribute is
// missing or empty.
RECT GetXmlAttrRect(const CXmlNode& element, const char16_t* name);

// The interface text of id for exactly that code page in the interface-text file (the
// element lang with that cp of the element item with that id), untrimmed; empty when the
// file cannot be loaded or has no such text. application is not used. The parsed file is
// kept and read again when its size or modification time changes. Any thread may call it.
CString GetUiText(const CString& file, const CString& application, const CString& id, int codePage);
