// Internal to platform/: a linear look over markup, before the parser sees it, for the shapes
// on which this libxml2 does work that grows with a square. It checks an element's attributes
// for repeats pair by pair, and it looks a prefix up through every namespace declaration in
// scope, so one start tag with a hundred thousand attributes, or many prefixed attributes
// under thousands of declarations, cost minutes.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvi::xml {

struct MarkupBounds {
  size_t attributesPerElement;  // namespace declarations and document-type defaults included
  size_t namespacesInScope;     // declarations on an element and on the elements around it
};

// True when markup (XML as UTF-8) passes a bound: some start tag gives its element more
// attributes than bounds allows, or more namespace declarations are in scope at once. Every
// default value that the internal document-type declarations give counts against every
// element, since the parser adds them to the elements they name. Comments, CDATA sections,
// processing instructions and quoted values are passed over. Markup that is not well-formed
// may count high; what the parser reads never counts low. Linear in the markup. Any thread.
bool ExceedsMarkupBounds(std::string_view markup, const MarkupBounds& bounds);

}  // namespace orvi::xml
