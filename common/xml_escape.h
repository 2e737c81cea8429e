// Escaping of values that the server's writers put into XML text. Every value written
// into an element or attribute goes through one of these. Pure; any thread.
#pragma once

#include <string_view>

#include "platform/cstring.h"

// The value for a quoted attribute: & < > ' " as entity references, TAB, LF and CR as
// character references (so that they survive attribute normalisation), and every unit
// that XML cannot hold (other controls, U+FFFE, U+FFFF, a lone surrogate) as U+FFFD.
CString EscapeXmlAttribute(std::u16string_view value);

// The text for element content: & < > as entity references, units that XML cannot hold
// as U+FFFD.
CString EscapeXmlText(std::u16string_view text);

// The text without the units that XML cannot hold (as above), for values that must read back
// as written rather than with U+FFFD in them.
CString RemoveNonXmlUnits(std::u16string_view text);

// True when reference, a whole "&...;", is one that a document without a DTD can hold: one of
// the five predefined entities, or a character reference to a character XML can hold.
bool IsXmlReference(std::u16string_view reference);

// True when name is an XML name without a colon (so it needs no namespace).
bool IsXmlName(std::u16string_view name);
