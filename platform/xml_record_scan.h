// A tree-free read of one element of a small document written in the narrow form that libxml2's
// writer itself gives: the parse and the writing of the parsed tree can then be skipped, for the
// written text of an element is its text in the source. Anything outside that form is left to the
// parse.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An attribute's qualified name and value; the value is its text as written.
using CXmlScannedAttribute = std::pair<std::u16string_view, std::u16string_view>;

// The value of the attribute of that name, "" when there is none (as CXmlNode::GetAttribute).
std::u16string_view ScannedAttribute(const std::vector<CXmlScannedAttribute>& attributes, std::u16string_view name);

// A child element of the element read.
struct CXmlScannedChild {
  std::u16string_view name;
  std::vector<CXmlScannedAttribute> attributes;
  std::u16string text;  // CXmlNode::GetText: the text of its descendants, references replaced
};

struct CXmlScannedRecord {
  std::u16string_view parentXml;                 // the parent element as written: what CXmlNode::GetXml gives for it
  std::vector<CXmlScannedAttribute> attributes;  // of the element read
  std::vector<CXmlScannedChild> children;        // its child elements, in document order
};

// The first element named name in text, when its parent is an element named parentName and text
// is one element of this form: names of ASCII letters, digits and "_.-" without a namespace,
// attributes written ` name="value"` with printable ASCII values free of <>&", no empty element
// written other than "<a/>", text of XML's characters from U+0020 with "&lt;", "&gt;" and "&amp;"
// for <>&, no comments, declarations or line breaks, no element with more attributes than
// kXmlMaxAttributesPerElement, at most 8000 units. nullopt otherwise (the parse must answer then;
// a well-formed text may be out of the form).
std::optional<CXmlScannedRecord> ScanXmlRecord(std::u16string_view text, std::u16string_view name,
                                               std::u16string_view parentName);
