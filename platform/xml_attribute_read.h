// Internal to platform/: the two readers behind CXmlDocument::ReadElementAttributes. A scan of
// the plain markup that packages' manifests are written in answers only when it is sure; libxml2's
// safe parse answers everything else. Both give the same values for every text the scan reads.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/xml_document.h"

namespace orvi::xml {

// The elements named name whose parent is named parentName (any parent when that is empty), and
// of each the attributes of the qualified names given, in this order.
struct AttributeQuery {
  std::u16string_view name, parentName;
  const std::vector<std::u16string_view>& attributes;
};

// libxml2's safe parse of text (as UTF-8 of at most maxBytes), building no tree; the values are
// the table's own. False, with *found empty, exactly when CXmlDocument::ParseText gives no document.
bool ParseElementAttributes(std::u16string_view text, const AttributeQuery& query, size_t maxBytes,
                            CXmlAttributeTable* found);

// True when text is plain markup (elements, attributes in either quote, the five predefined
// entities and character references, comments, a leading XML declaration, white space, names
// of ASCII letters, digits and "_.-" that use no namespace), well-formed and far inside every
// limit of the parse: *found then holds what ParseElementAttributes gives. False otherwise,
// with *found empty, and ParseElementAttributes must answer.
bool ScanElementAttributes(std::u16string_view text, const AttributeQuery& query, size_t maxBytes,
                           CXmlAttributeTable* found);

}  // namespace orvi::xml
