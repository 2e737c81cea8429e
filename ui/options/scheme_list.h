// The colour schemes of the user's "context.xml" as the options sheet reads and changes them:
// the list of one interface code page, its current scheme (the item numbered by the list's
// `default`) and the colours the schemes use. docs/formats/context_xml.md describes the file.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"
#include "platform/xml_document.h"

// The data-list ids of the file: schemes, picture modes, variant associations. They are list
// ids only, not control ids.
inline constexpr int kSchemeListId = 1019;
inline constexpr int kImageModeListId = 1020;
inline constexpr int kAssociationListId = 1033;

// The scheme list of the code page; null when the document has none.
CXmlNode SchemeList(CXmlDocument& doc, int codePage);
// The item of the list numbered by its `default`; null when none is.
CXmlNode CurrentScheme(const CXmlNode& list);
// Every colour of the list's schemes, in document order and attribute order (forground, bk,
// match, match_bk, select, select_bk, frame), each once.
std::vector<COLORREF> GatherSchemeColors(const CXmlNode& list);
// Sets the attribute of the current scheme of the code page in the file. 1 when written; 0,
// the file unchanged, when it does not load or has no such list or scheme.
int WriteCurrentSchemeAttribute(const CString& path, int codePage, const CString& name, const CString& value);
// Sets the list's `default` of the code page in the file; 1 when written.
int WriteCurrentSchemeNumber(const CString& path, int codePage, const CString& number);
