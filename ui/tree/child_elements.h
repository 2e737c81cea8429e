// The child elements of an element that have a name, in document order.
#pragma once

#include <string_view>
#include <vector>

#include "platform/xml_document.h"

inline std::vector<CXmlNode> ChildElements(const CXmlNode& element, std::u16string_view name) {
  std::vector<CXmlNode> children;
  for (const CXmlNode& child : element.GetChildNodes())
    if (child.GetType() == XmlNodeType::kElement && child.GetName().view() == name) children.push_back(child);
  return children;
}
