// The XML declaration at the head of a document ("<?xml version=... encoding=...?>"): read
// before parsing, since it names the encoding, and written again when the document is saved.
#pragma once

#include <string>
#include <string_view>

namespace orvi {

struct XmlDeclaration {
  bool present = false;
  std::string version, encoding, standalone;  // as written (UTF-8); empty when absent
};

// The declaration at the start of head (one leading U+FEFF skipped): not present when head
// does not begin with a whole one. Pseudo-attributes after one that does not read are left
// empty. Any thread.
XmlDeclaration ReadXmlDeclaration(std::u16string_view head);

// The declaration as the system writes it: version (1.0 when it had none), the encoding when
// withEncoding and it had one, standalone when it had one; empty when it was not present.
std::string XmlDeclarationText(const XmlDeclaration& declaration, bool withEncoding);

}  // namespace orvi
