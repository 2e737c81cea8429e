#include "platform/xml_library.h"

#include <libexslt/exslt.h>
#include <libxml/encoding.h>
#include <libxml/parserInternals.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <climits>
#include <mutex>

#include "platform/xml_declaration.h"
#include "platform/xml_document.h"
#include "platform/xml_markup_bounds.h"

namespace orvi::xml {

namespace {

void DiscardStructured(void*, xmlErrorPtr) {}
void DiscardGeneric(void*, const char*, ...) {}

xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// Set while ParseSafely runs on this thread; the entity-declaration hook marks it.
thread_local bool* t_entityDeclared = nullptr;

void StopOnEntityDecl(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  if (t_entityDeclared) *t_entityDeclared = true;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

bool IsXmlBlank(xmlChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsBlankText(const xmlChar* text) {
  if (!text) return true;
  for (; *text; ++text) {
    if (!IsXmlBlank(*text)) return false;
  }
  return true;
}

// The text that libxml2 reads from data, as UTF-8, so that it can be looked over before the
// parse: data itself when it is UTF-8, else data decoded through libxml2's own converters from
// the encoding that its first bytes or its declaration name. False when that cannot be had:
// markup whose '<' is not the ASCII byte (UCS-4, EBCDIC), an encoding libxml2 lacks, bytes
// that do not convert. The parser refuses the first two and stops at the third.
bool MarkupAsUtf8(std::string_view data, std::string* decoded, std::string_view* markup) {
  const auto* b = reinterpret_cast<const unsigned char*>(data.data());
  size_t start = 0;
  std::string encoding;
  switch (xmlDetectCharEncoding(b, static_cast<int>(std::min<size_t>(data.size(), 4)))) {
    case XML_CHAR_ENCODING_NONE: break;
    case XML_CHAR_ENCODING_UTF8: start = b[0] == 0xEF ? 3 : 0; break;
    case XML_CHAR_ENCODING_UTF16LE: encoding = "UTF-16LE", start = b[0] == 0xFF ? 2 : 0; break;
    case XML_CHAR_ENCODING_UTF16BE: encoding = "UTF-16BE", start = b[0] == 0xFE ? 2 : 0; break;
    default: return false;
  }
  if (encoding.empty()) {
    std::u16string head;
    for (size_t i = start; i < std::min(data.size(), start + 512); ++i) head += static_cast<char16_t>(b[i]);
    encoding = ReadXmlDeclaration(head).encoding;
  }
  if (encoding.empty()) {
    *markup = data;
    return true;
  }
  if (!DecodeToUtf8(data.substr(start), encoding.c_str(), decoded)) return false;
  *markup = *decoded;
  return true;
}

// True when the markup of data, read as libxml2 will read it (as UTF-8 when isUtf8), keeps
// within kXmlMaxAttributesPerElement and kXmlMaxNamespacesInScope.
bool WithinMarkupBounds(std::string_view data, bool isUtf8) {
  std::string decoded;
  std::string_view markup = data;
  if (!isUtf8 && !MarkupAsUtf8(data, &decoded, &markup)) return false;
  return !ExceedsMarkupBounds(markup, {kXmlMaxAttributesPerElement, kXmlMaxNamespacesInScope});
}

}  // namespace

void EnsureInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    // The loader is process-wide; ours refuses everything, so that nothing but the
    // bytes a caller hands over is ever read by the parser.
    xmlSetExternalEntityLoader(RefuseExternalEntity);
    xsltInit();
    exsltRegisterAll();
    // libxslt's channels are process-wide (not per thread): keep them quiet for good.
    xsltSetGenericErrorFunc(nullptr, DiscardGeneric);
    xsltSetGenericDebugFunc(nullptr, DiscardGeneric);
    // Threads made later start with quiet libxml2 channels too.
    xmlThrDefSetStructuredErrorFunc(nullptr, DiscardStructured);
    xmlThrDefSetGenericErrorFunc(nullptr, DiscardGeneric);
  });
}

QuietErrors::QuietErrors()
    : m_structured(xmlStructuredError),
      m_structuredContext(xmlStructuredErrorContext),
      m_generic(xmlGenericError),
      m_genericContext(xmlGenericErrorContext) {
  xmlSetStructuredErrorFunc(nullptr, DiscardStructured);
  xmlSetGenericErrorFunc(nullptr, DiscardGeneric);
}

QuietErrors::~QuietErrors() {
  xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
  xmlSetGenericErrorFunc(m_genericContext, m_generic);
}

namespace {

// A parser context reading a copy of data. Within its last few hundred bytes libxml2 asks
// the input for more before nearly every step, a costly call that a memory input always answers
// with nothing; UTF-8 text gets blanks after it, which may follow the root element and build
// nothing, so that every such call comes after the document's end. Bytes in another encoding
// are left as they are: converted, the blanks could be other characters.
xmlParserCtxtPtr NewMemoryParserContext(const char* data, size_t length, bool isUtf8) {
  static constexpr char kBlanks[] =
      "                                                                "
      "                                                                "
      "                                                                "
      "                                                                ";
  static_assert(sizeof kBlanks - 1 > INPUT_CHUNK);
  if (!isUtf8) return xmlCreateMemoryParserCtxt(data, static_cast<int>(length));
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  xmlParserInputBufferPtr buffer =
      xmlParserInputBufferCreateMem(data, static_cast<int>(length), XML_CHAR_ENCODING_NONE);
  if (!ctxt || !buffer || xmlParserInputBufferPush(buffer, sizeof kBlanks - 1, kBlanks) < 0) {
    if (buffer) xmlFreeParserInputBuffer(buffer);
    if (ctxt) xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  xmlParserInputPtr input = xmlNewIOInputStream(ctxt, buffer, XML_CHAR_ENCODING_NONE);
  if (!input) {
    xmlFreeParserInputBuffer(buffer);
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  if (inputPush(ctxt, input) < 0) {
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  return ctxt;
}

// Parses data as ParseSafely says; without a doc no document is built, and reader, when given,
// hears of the elements. True when the text is well-formed and not refused.
bool RunSafeParse(const char* data, size_t length, const SafeParse& how, xmlDocPtr* doc, const ElementReader* reader) {
  const bool tree = doc != nullptr;
  EnsureInit();
  if (!data || length == 0 || length > static_cast<size_t>(INT_MAX)) return false;
  QuietErrors quiet;
  if (!WithinMarkupBounds(std::string_view(data, length), how.ignoreDeclaredEncoding)) return false;
  xmlParserCtxtPtr ctxt = NewMemoryParserContext(data, length, how.ignoreDeclaredEncoding);
  if (!ctxt) return false;
  if (how.dict) {
    xmlDictFree(ctxt->dict);
    ctxt->dict = how.dict;
    xmlDictReference(how.dict);
  }
  // No XML_PARSE_NOENT (entities stay unexpanded), no XML_PARSE_DTDLOAD, no
  // XML_PARSE_HUGE (libxml2's size and depth limits hold).
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  if (how.ignoreDeclaredEncoding) options |= XML_PARSE_IGNORE_ENC;
  xmlCtxtUseOptions(ctxt, options);
  // Without the tree builder's callbacks the parser still checks everything it checks with
  // them (names, nesting, attributes, references, namespaces), and builds nothing.
  if (!tree) {
    *ctxt->sax = xmlSAXHandler{};
    ctxt->sax->initialized = XML_SAX2_MAGIC;
    if (reader) {
      ctxt->sax->startElementNs = reader->start;
      ctxt->sax->endElementNs = reader->end;
      ctxt->_private = reader->context;
    }
  }
  ctxt->sax->serror = DiscardStructured;
  ctxt->sax->error = nullptr;
  ctxt->sax->warning = nullptr;
  ctxt->sax->fatalError = nullptr;
  // Entity declarations end the parse: nothing of the system declares entities, and
  // refusing them rules out expansion bombs and external-entity reads alike.
  ctxt->sax->entityDecl = StopOnEntityDecl;
  bool entityDeclared = false;
  t_entityDeclared = &entityDeclared;
  xmlParseDocument(ctxt);
  t_entityDeclared = nullptr;

  xmlDocPtr parsed = ctxt->myDoc;
  ctxt->myDoc = nullptr;
  const bool ok = ctxt->wellFormed && ctxt->nsWellFormed && !entityDeclared && ctxt->errNo != XML_ERR_USER_STOP &&
                  (!tree || (parsed && xmlDocGetRootElement(parsed)));
  xmlFreeParserCtxt(ctxt);
  if (!ok || !tree) {
    if (parsed) xmlFreeDoc(parsed);
    return ok;
  }
  *doc = parsed;
  return true;
}

}  // namespace

xmlDocPtr ParseSafely(const char* data, size_t length, const SafeParse& how) {
  xmlDocPtr doc = nullptr;
  if (!RunSafeParse(data, length, how, &doc, nullptr)) return nullptr;
  if (how.url) {
    if (doc->URL) xmlFree(const_cast<xmlChar*>(doc->URL));
    doc->URL = xmlStrdup(reinterpret_cast<const xmlChar*>(how.url));
  }
  if (!how.keepWhiteSpace) DropWhiteSpaceNodes(reinterpret_cast<xmlNodePtr>(doc));
  return doc;
}

bool IsWellFormedSafely(const char* data, size_t length, const SafeParse& how) {
  return RunSafeParse(data, length, how, nullptr, nullptr);
}

bool ReadSafely(const char* data, size_t length, const SafeParse& how, const ElementReader& reader) {
  return RunSafeParse(data, length, how, nullptr, &reader);
}

void DropWhiteSpaceNodes(xmlNodePtr root) {
  if (!root) return;
  xmlNodePtr node = root->children;
  while (node && node != root) {
    xmlNodePtr next = nullptr;
    if (node->type == XML_ELEMENT_NODE && node->children) {
      next = node->children;
    } else {
      // Leave this node: the next sibling, else the next sibling of the nearest ancestor.
      for (xmlNodePtr up = node; up && up != root; up = up->parent) {
        if (up->next) {
          next = up->next;
          break;
        }
      }
    }
    if (node->type == XML_TEXT_NODE && IsBlankText(node->content) && xmlNodeGetSpacePreserve(node->parent) != 1) {
      xmlUnlinkNode(node);
      xmlFreeNode(node);
    }
    node = next;
  }
}

bool DecodeToUtf8(std::string_view bytes, const char* encoding, std::string* utf8) {
  utf8->clear();
  if (!encoding || xmlStrcasecmp(reinterpret_cast<const xmlChar*>(encoding), BAD_CAST "UTF-8") == 0) {
    utf8->assign(bytes);
    return true;
  }
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return false;
  EnsureInit();
  QuietErrors quiet;
  xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding);
  if (!handler) return false;
  xmlBufferPtr in = xmlBufferCreateSize(bytes.size() + 1);
  xmlBufferPtr out = xmlBufferCreateSize(bytes.size() * 2 + 16);
  bool ok = in && out &&
            xmlBufferAdd(in, reinterpret_cast<const xmlChar*>(bytes.data()), static_cast<int>(bytes.size())) == 0;
  // Each call converts what fits into the output; go on while it makes progress.
  while (ok && xmlBufferLength(in) > 0) {
    const int before = xmlBufferLength(in);
    const int r = xmlCharEncInFunc(handler, out, in);
    if (r == -1 || r == -2 || xmlBufferLength(in) == before) ok = false;
  }
  if (ok) utf8->assign(reinterpret_cast<const char*>(xmlBufferContent(out)), static_cast<size_t>(xmlBufferLength(out)));
  if (in) xmlBufferFree(in);
  if (out) xmlBufferFree(out);
  xmlCharEncCloseFunc(handler);
  return ok;
}

bool IsAsciiTransparent(const char* encoding) {
  if (!encoding) return false;
  EnsureInit();
  QuietErrors quiet;
  xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding);
  if (!handler) return false;
  std::string probe = "\t\r\n";
  for (char c = ' '; c <= '~'; ++c) probe += c;
  xmlBufferPtr in = xmlBufferCreate();
  xmlBufferPtr out = xmlBufferCreate();
  bool ok = in && out && xmlBufferAdd(in, BAD_CAST probe.data(), static_cast<int>(probe.size())) == 0 &&
            xmlCharEncOutFunc(handler, out, in) >= 0;
  // Stateful encodings may still owe bytes: ask for them too.
  ok = ok && xmlCharEncOutFunc(handler, out, nullptr) >= 0;
  ok = ok && std::string_view(reinterpret_cast<const char*>(xmlBufferContent(out)),
                              static_cast<size_t>(xmlBufferLength(out))) == probe;
  if (in) xmlBufferFree(in);
  if (out) xmlBufferFree(out);
  xmlCharEncCloseFunc(handler);
  return ok;
}

}  // namespace orvi::xml
