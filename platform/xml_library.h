// Internal to platform/: the one place that sets up libxml2 and libxslt and parses
// bytes with the system's safe options. The public interfaces are xml_document.h and
// xsl_stylesheet.h; only their sources include this header.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace orvi::xml {

// Initialises libxml2, libxslt and EXSLT once per process and installs the process-wide
// settings: quiet libxslt error channels and an external-entity loader that refuses
// every load. Any thread may call it, any number of times.
void EnsureInit();

// For its lifetime, routes this thread's libxml2 error reports (structured and generic)
// to a sink that discards them, then restores the previous handlers.
class QuietErrors {
 public:
  QuietErrors();
  ~QuietErrors();
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  xmlStructuredErrorFunc m_structured;
  void* m_structuredContext;
  xmlGenericErrorFunc m_generic;
  void* m_genericContext;
};

struct SafeParse {
  bool ignoreDeclaredEncoding = false;  // true: the bytes are UTF-8 whatever the declaration says
  bool keepWhiteSpace = false;          // false: whitespace-only text nodes are removed
  const char* url = nullptr;            // the document's base URL, or null
  xmlDictPtr dict = nullptr;            // a dictionary to share (stylesheet loads), or null
};

// Parses data with the network off, no DTD loading, no entity substitution and libxml2's
// default limits; a document that declares any entity, that passes kXmlMaxAttributesPerElement
// or kXmlMaxNamespacesInScope, or whose encoding makes markup other than ASCII bytes (UCS-4,
// EBCDIC) is refused. Returns the new document (the caller frees it with
// xmlFreeDoc), or null when the text is not well-formed or was refused. Reports nothing.
// Any thread may call it.
xmlDocPtr ParseSafely(const char* data, size_t length, const SafeParse& how);

// True exactly when ParseSafely would return a document for data, building none: for checks
// that keep no tree.
bool IsWellFormedSafely(const char* data, size_t length, const SafeParse& how);

// What a parse that builds no tree tells of its elements: libxml2's callbacks for start and end
// tags, called with the parser context, whose _private is context. Never called after a refusal
// is known; a later refusal still makes the read fail.
struct ElementReader {
  startElementNsSAX2Func start = nullptr;
  endElementNsSAX2Func end = nullptr;
  void* context = nullptr;
};

// IsWellFormedSafely, telling reader of every element read.
bool ReadSafely(const char* data, size_t length, const SafeParse& how, const ElementReader& reader);

// Removes whitespace-only text nodes below node, except inside xml:space="preserve".
void DropWhiteSpaceNodes(xmlNodePtr node);

// Converts bytes in the named encoding to UTF-8 through libxml2's converters (the ones
// the serialiser used). False when the encoding is unknown or the bytes do not convert.
bool DecodeToUtf8(std::string_view bytes, const char* encoding, std::string* utf8);

// True when libxml2 knows the encoding and writes every printable ASCII character, TAB,
// CR and LF as that same single byte, so that markup reads alike in it and in UTF-8.
bool IsAsciiTransparent(const char* encoding);

// The libxml2 text as a std::string; empty for null.
inline std::string ToStdString(const xmlChar* text) {
  return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

}  // namespace orvi::xml
