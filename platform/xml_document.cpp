#include "platform/xml_document.h"

#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/atomic_write.h"
#include "platform/byte_order.h"
#include "platform/file_system.h"
#include "platform/utf.h"
#include "platform/xml_attribute_read.h"
#include "platform/xml_declaration.h"
#include "platform/xml_library.h"

using orvi::xml::QuietErrors;
using orvi::xml::ToStdString;

namespace {

std::string Utf8Of(std::u16string_view text) { return orvi::Utf16ToUtf8(text); }

// A value for the tree as UTF-8: units that XML 1.0 cannot hold (controls other than TAB,
// LF and CR, U+FFFE, U+FFFF; lone surrogates through Utf16ToUtf8) become U+FFFD, so that
// whatever is set can be written out and read back.
std::string ValueUtf8Of(std::u16string_view text) {
  std::u16string clean(text);
  for (char16_t& u : clean) {
    if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF) u = 0xFFFD;
  }
  return orvi::Utf16ToUtf8(clean);
}
const xmlChar* XmlOf(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }
CString TextOf(const xmlChar* text) {
  return text ? CString::FromUtf8(reinterpret_cast<const char*>(text)) : CString();
}

// Takes a libxml2-allocated text, frees it and gives it as UTF-16.
CString TakeText(xmlChar* text) {
  CString result = TextOf(text);
  if (text) xmlFree(text);
  return result;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         xmlStrncasecmp(reinterpret_cast<const xmlChar*>(a.data()), reinterpret_cast<const xmlChar*>(b.data()),
                        static_cast<int>(a.size())) == 0;
}
bool IsUtf8Name(std::string_view name) {
  return name.empty() || EqualsNoCase(name, "UTF-8") || EqualsNoCase(name, "UTF8");
}
bool IsUtf16Name(std::string_view name) {
  return EqualsNoCase(name, "UTF-16") || EqualsNoCase(name, "UTF16") || EqualsNoCase(name, "UTF-16LE") ||
         EqualsNoCase(name, "UCS-2") || EqualsNoCase(name, "ISO-10646-UCS-2");
}

std::string_view ToStringView(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// The qualified name of an element or attribute.
std::string QualifiedName(const xmlNode* node) {
  std::string name = ToStdString(node->name);
  if (node->ns && node->ns->prefix) name = ToStdString(node->ns->prefix) + ":" + name;
  return name;
}

// True when the name with its prefix (null for none) is qname; compared in place, since
// attribute look-ups run for every item of every document read.
bool HasQualifiedName(const xmlChar* prefixText, const xmlChar* localName, std::string_view qname) {
  const std::string_view name = ToStringView(localName);
  if (!prefixText) return qname == name;
  const std::string_view prefix = ToStringView(prefixText);
  return qname.size() == prefix.size() + 1 + name.size() && qname.starts_with(prefix) && qname[prefix.size()] == ':' &&
         qname.ends_with(name);
}

bool HasQualifiedName(xmlAttrPtr attr, std::string_view qname) {
  return HasQualifiedName(attr->ns ? attr->ns->prefix : nullptr, attr->name, qname);
}

xmlAttrPtr FindAttribute(xmlNodePtr element, std::string_view qname) {
  if (!element || element->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlAttrPtr a = element->properties; a; a = a->next) {
    if (HasQualifiedName(a, qname)) return a;
  }
  return nullptr;
}

// The node after node's subtree in document order, inside root's subtree: its next sibling, else
// the next sibling of the nearest ancestor below root; null when there is none. Each ancestor
// left takes one from *depth, when given.
template <typename Node>
Node* NextAfterSubtree(Node* node, const xmlNode* root, int* depth = nullptr) {
  while (node && node != root && !node->next) {
    node = node->parent;
    if (depth) --*depth;
  }
  return node && node != root ? node->next : nullptr;
}

// Replaces an attribute's value with literal text.
void SetAttributeValue(xmlAttrPtr attr, const std::string& value) {
  const bool isId = attr->atype == XML_ATTRIBUTE_ID;
  if (isId) xmlRemoveID(attr->doc, attr);
  if (attr->children) xmlFreeNodeList(attr->children);
  attr->children = attr->last = nullptr;
  if (!value.empty()) {
    xmlNodePtr text = xmlNewDocText(attr->doc, XmlOf(value));
    if (text) {
      text->parent = reinterpret_cast<xmlNodePtr>(attr);
      attr->children = attr->last = text;
    }
  }
  if (isId) xmlAddID(nullptr, attr->doc, XmlOf(value), attr);
}

// Line ends as the system's text files have them: every LF not after a CR becomes CR LF.
std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  // Copied a line at a time: each LF starts the next piece, after a CR when it has none.
  size_t piece = 0;
  for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', lf + 1)) {
    out.append(text.substr(piece, lf - piece));
    if (lf == 0 || text[lf - 1] != '\r') out += '\r';
    piece = lf;
  }
  out.append(text.substr(piece));
  return out;
}

// libxml2's output callback: appends to the std::string in context. Writing straight into
// the string keeps the dump linear; an xmlBuffer grows by exact reallocations here, which
// copies the whole text again for every block written.
int AppendToString(void* context, const char* data, int length) {
  static_cast<std::string*>(context)->append(data, static_cast<size_t>(length));
  return length;
}

// Appends node (not a document) serialised by libxml2 in encoding. UTF-8, the tree's own, needs
// no converter and no save context: the node of an XML document is written straight out, unless
// the document has a document type (whose XHTML form only the save context leaves alone).
bool DumpNode(xmlNodePtr node, const char* encoding, std::string* out) {
  if (std::string_view(encoding) == "UTF-8" && node->doc && node->doc->type == XML_DOCUMENT_NODE &&
      !xmlGetIntSubset(node->doc)) {
    xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(AppendToString, nullptr, out, nullptr);
    if (!buffer) return false;
    xmlNodeDumpOutput(buffer, node->doc, node, 0, 0, "UTF-8");
    return xmlOutputBufferClose(buffer) >= 0;
  }
  xmlSaveCtxtPtr save = xmlSaveToIO(AppendToString, nullptr, out, encoding, 0);
  if (!save) return false;
  const bool saved = xmlSaveTree(save, node) >= 0;
  return xmlSaveClose(save) >= 0 && saved;
}

void AppendUtf16(std::u16string_view text, bool bigEndian, std::string* out) {
  out->reserve(out->size() + text.size() * 2);
  for (char16_t u : text) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out->push_back(bigEndian ? hi : lo);
    out->push_back(bigEndian ? lo : hi);
  }
}

enum class ByteFamily { kAsciiCompatible, kUtf16LE, kUtf16BE };

struct Sniffed {
  ByteFamily family = ByteFamily::kAsciiCompatible;
  bool bom = false;
  std::u16string head;   // the first units, decoded enough to read the declaration
  std::u16string units;  // the whole text, for the 16-bit families
  bool oddLength = false;
};

Sniffed SniffBytes(const uint8_t* b, size_t n) {
  Sniffed s;
  size_t start = 0;
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    s.family = ByteFamily::kUtf16LE, s.bom = true, start = 2;
  } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    s.family = ByteFamily::kUtf16BE, s.bom = true, start = 2;
  } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    s.bom = true, start = 3;
  } else if (n >= 2 && b[0] != 0 && b[1] == 0) {
    // XML never holds NUL, so a zero byte second or first means 16-bit units.
    s.family = ByteFamily::kUtf16LE;
  } else if (n >= 2 && b[0] == 0 && b[1] != 0) {
    s.family = ByteFamily::kUtf16BE;
  }
  if (s.family == ByteFamily::kAsciiCompatible) {
    for (size_t i = start; i < std::min(n, start + 512); ++i) s.head += static_cast<char16_t>(b[i]);
  } else {
    const bool be = s.family == ByteFamily::kUtf16BE;
    s.units.reserve((n - start) / 2);
    for (size_t i = start; i + 1 < n; i += 2) {
      s.units += static_cast<char16_t>(be ? orvi::LoadBE16(b + i) : orvi::LoadLE16(b + i));
    }
    s.oddLength = (n - start) % 2 != 0;
    s.head = s.units.substr(0, 512);
  }
  return s;
}

// The XPath context of this thread, made once: making one registers every XPath function
// anew, which costs several times a small query. Each evaluation sets what it needs and
// puts the context back as it was made, with no document, node, variable or error.
class CThreadXPathContext {
 public:
  CThreadXPathContext(const CThreadXPathContext&) = delete;
  CThreadXPathContext& operator=(const CThreadXPathContext&) = delete;
  ~CThreadXPathContext() {
    if (m_ctx) xmlXPathFreeContext(m_ctx);
  }

  // The context set on node, or null when none can be made.
  static xmlXPathContextPtr Begin(xmlNodePtr node) {
    thread_local CThreadXPathContext context;
    xmlXPathContextPtr ctx = context.m_ctx;
    if (!ctx) return nullptr;
    ctx->doc = node->doc;
    ctx->node = node;
    return ctx;
  }

  static void End(xmlXPathContextPtr ctx) {
    xmlXPathRegisteredVariablesCleanup(ctx);
    xmlResetError(&ctx->lastError);
    ctx->doc = nullptr;
    ctx->node = nullptr;
    ctx->contextSize = -1;
    ctx->proximityPosition = -1;
    ctx->function = nullptr;
    ctx->functionURI = nullptr;
    ctx->opCount = 0;
    ctx->depth = 0;
  }

 private:
  CThreadXPathContext() : m_ctx(xmlXPathNewContext(nullptr)) {}

  xmlXPathContextPtr m_ctx;
};

xmlXPathObjectPtr EvaluateXPath(xmlNodePtr context, std::u16string_view xpath, const CXPathVariables& variables) {
  QuietErrors quiet;
  xmlXPathContextPtr ctx = CThreadXPathContext::Begin(context);
  if (!ctx) return nullptr;
  for (const CXPathVariable& v : variables) {
    xmlXPathObjectPtr value = std::holds_alternative<double>(v.value)
                                  ? xmlXPathNewFloat(std::get<double>(v.value))
                                  : xmlXPathNewString(XmlOf(Utf8Of(std::get<std::u16string>(v.value))));
    if (!value || xmlXPathRegisterVariable(ctx, XmlOf(Utf8Of(v.name)), value) != 0) {
      if (value) xmlXPathFreeObject(value);
      CThreadXPathContext::End(ctx);
      return nullptr;
    }
  }
  xmlXPathObjectPtr result = xmlXPathEvalExpression(XmlOf(Utf8Of(xpath)), ctx);
  CThreadXPathContext::End(ctx);
  if (result && result->type != XPATH_NODESET) {
    xmlXPathFreeObject(result);
    return nullptr;
  }
  return result;
}

}  // namespace

// ---- CXmlNode ----

XmlNodeType CXmlNode::GetType() const {
  if (!m_node) return XmlNodeType::kOther;
  switch (m_node->type) {
    case XML_ELEMENT_NODE: return XmlNodeType::kElement;
    case XML_ATTRIBUTE_NODE: return XmlNodeType::kAttribute;
    case XML_TEXT_NODE: return XmlNodeType::kText;
    case XML_CDATA_SECTION_NODE: return XmlNodeType::kCData;
    case XML_PI_NODE: return XmlNodeType::kProcessingInstruction;
    case XML_COMMENT_NODE: return XmlNodeType::kComment;
    case XML_DOCUMENT_NODE: return XmlNodeType::kDocument;
    case XML_DTD_NODE: return XmlNodeType::kDocumentType;
    default: return XmlNodeType::kOther;
  }
}

CString CXmlNode::GetName() const {
  if (!m_node) return CString();
  switch (m_node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: return CString::FromUtf8(QualifiedName(m_node));
    case XML_TEXT_NODE: return u"#text";
    case XML_CDATA_SECTION_NODE: return u"#cdata-section";
    case XML_COMMENT_NODE: return u"#comment";
    case XML_DOCUMENT_NODE: return u"#document";
    default: return TextOf(m_node->name);
  }
}

CString CXmlNode::GetText() const {
  if (!m_node) return CString();
  // Entity declarations are refused at parse time, so content never expands entities.
  return TakeText(xmlNodeGetContent(m_node));
}

bool CXmlNode::SetText(std::u16string_view text) const {
  if (!m_node) return false;
  const std::string value = ValueUtf8Of(text);
  switch (m_node->type) {
    case XML_ELEMENT_NODE: {
      while (xmlNodePtr child = m_node->children) {
        xmlUnlinkNode(child);
        m_doc->Detach(child);
      }
      if (value.empty()) return true;
      xmlNodePtr node = xmlNewDocTextLen(m_doc->m_doc, XmlOf(value), static_cast<int>(value.size()));
      if (!node) return false;
      m_doc->Detach(node);
      return Link(node, nullptr);
    }
    case XML_ATTRIBUTE_NODE: SetAttributeValue(reinterpret_cast<xmlAttrPtr>(m_node), value); return true;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: xmlNodeSetContent(m_node, XmlOf(value)); return true;
    default: return false;
  }
}

namespace {

constexpr int kMaxCheckedContentDepth = 128;
constexpr size_t kMaxCheckedContentBytes = 32 << 10;  // under libxml2's limits for one name or text

bool IsNamed(const xmlChar* name, std::string_view text) { return ToStringView(name) == text; }

// True when an element from element up to top (an ancestor or itself) declares prefix.
bool DeclaresPrefix(const xmlNode* element, const xmlNode* top, const xmlChar* prefix) {
  for (const xmlNode* node = element;; node = node->parent) {
    for (const xmlNs* ns = node->nsDef; ns; ns = ns->next) {
      if (ns->prefix && xmlStrEqual(ns->prefix, prefix)) return true;
    }
    if (node == top) return false;
  }
}

// True when element, inside the subtree of top, is written as a start tag that reads back
// well-formed wherever that subtree stands: its prefix declared within top, its declarations
// naming something, its attributes plain or of the xml prefix with text values, within the
// attribute bound; adds its declarations to *declarations.
bool WritesWellFormedTag(const xmlNode* element, const xmlNode* top, size_t* declarations) {
  if (element->ns ? element->ns->prefix && !DeclaresPrefix(element, top, element->ns->prefix)
                  : xmlStrchr(element->name, ':') != nullptr) {
    return false;
  }
  size_t attributes = 0;
  for (const xmlNs* ns = element->nsDef; ns; ns = ns->next, ++attributes) {
    if (ns->prefix && (!ns->href || !*ns->href)) return false;
  }
  *declarations += attributes;
  for (const xmlAttr* attr = element->properties; attr; attr = attr->next, ++attributes) {
    if (attr->ns ? !IsNamed(attr->ns->prefix, "xml")
                 : xmlStrchr(attr->name, ':') != nullptr || IsNamed(attr->name, "xmlns")) {
      return false;
    }
    for (const xmlNode* part = attr->children; part; part = part->next) {
      if (part->type != XML_TEXT_NODE) return false;
    }
  }
  return attributes <= kXmlMaxAttributesPerElement && *declarations <= kXmlMaxNamespacesInScope;
}

// True when the subtree of element holds elements and escaped text only, each tag as
// WritesWellFormedTag asks, at most kMaxCheckedContentDepth deep; every declaration counted
// as if in scope at once.
bool WritesWellFormedContent(const xmlNode* element) {
  if (element->type != XML_ELEMENT_NODE) return false;
  size_t declarations = 0;
  int depth = 1;  // of node, element's own counted
  const xmlNode* node = element;
  while (node) {
    if (node->type == XML_ELEMENT_NODE) {
      if (!WritesWellFormedTag(node, element, &declarations)) return false;
      if (node->children) {
        if (++depth > kMaxCheckedContentDepth) return false;
        node = node->children;
        continue;
      }
    } else if (node->type != XML_TEXT_NODE || node->name == xmlStringTextNoenc) {
      return false;
    }
    node = NextAfterSubtree(node, element, &depth);
  }
  return true;
}

}  // namespace

CString CXmlNode::GetXml() const {
  bool wellFormedContent = false;
  return GetXml(&wellFormedContent);
}

CString CXmlNode::GetXml(bool* wellFormedContent) const {
  *wellFormedContent = false;
  if (!m_node) return CString();
  QuietErrors quiet;
  std::string utf8;
  if (m_node->type == XML_DOCUMENT_NODE) {
    utf8 = orvi::XmlDeclarationText(m_doc->m_declaration, false);
    if (!utf8.empty()) utf8 += '\n';
    for (xmlNodePtr child = m_node->children; child; child = child->next) {
      DumpNode(child, "UTF-8", &utf8);
      utf8 += '\n';
    }
  } else {
    const bool dumped = DumpNode(m_node, "UTF-8", &utf8);
    if (m_node->type == XML_ATTRIBUTE_NODE && !utf8.empty() && utf8[0] == ' ') utf8.erase(0, 1);
    *wellFormedContent = dumped && utf8.size() <= kMaxCheckedContentBytes && WritesWellFormedContent(m_node);
  }
  return CString(orvi::Utf8ToUtf16(WithCrLf(utf8)));
}

bool CXmlNode::GetAttribute(std::u16string_view name, CString* value) const {
  value->Empty();
  xmlAttrPtr attr = FindAttribute(m_node, Utf8Of(name));
  if (!attr) return false;
  // The common value of one text node is read in place rather than copied out first.
  const xmlNode* only = attr->children;
  if (only && !only->next && only->type == XML_TEXT_NODE) {
    *value = TextOf(only->content);
  } else {
    *value = TakeText(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attr)));
  }
  return true;
}

CString CXmlNode::GetAttribute(std::u16string_view name) const {
  CString value;
  GetAttribute(name, &value);
  return value;
}

bool CXmlNode::HasAttribute(std::u16string_view name) const { return FindAttribute(m_node, Utf8Of(name)) != nullptr; }

bool CXmlNode::SetAttribute(std::u16string_view name, std::u16string_view value) const {
  if (!m_node || m_node->type != XML_ELEMENT_NODE) return false;
  const std::string qname = Utf8Of(name), text = ValueUtf8Of(value);
  if (xmlValidateQName(XmlOf(qname), 0) != 0) return false;
  if (xmlAttrPtr attr = FindAttribute(m_node, qname)) {
    SetAttributeValue(attr, text);
    return true;
  }
  xmlNsPtr ns = nullptr;
  std::string local = qname;
  const size_t colon = qname.find(':');
  if (colon != std::string::npos && qname.compare(0, colon, "xmlns") != 0) {
    ns = xmlSearchNs(m_node->doc, m_node, XmlOf(qname.substr(0, colon)));
    if (ns) local = qname.substr(colon + 1);
  }
  return xmlNewNsProp(m_node, ns, XmlOf(local), XmlOf(text)) != nullptr;
}

bool CXmlNode::RemoveAttribute(std::u16string_view name) const {
  xmlAttrPtr attr = FindAttribute(m_node, Utf8Of(name));
  if (!attr) return false;
  if (attr->atype == XML_ATTRIBUTE_ID) xmlRemoveID(attr->doc, attr);
  xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(attr));
  m_doc->Detach(reinterpret_cast<xmlNodePtr>(attr));
  return true;
}

CXmlNode CXmlNode::SelectSingleNode(std::u16string_view xpath, const CXPathVariables& variables) const {
  if (!m_node) return CXmlNode();
  xmlXPathObjectPtr result = EvaluateXPath(m_node, xpath, variables);
  CXmlNode found;
  if (result && result->nodesetval) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      xmlNodePtr n = result->nodesetval->nodeTab[i];
      if (n && n->type != XML_NAMESPACE_DECL) {
        found = CXmlNode(m_doc, n);
        break;
      }
    }
  }
  if (result) xmlXPathFreeObject(result);
  return found;
}

std::vector<CXmlNode> CXmlNode::SelectNodes(std::u16string_view xpath, const CXPathVariables& variables) const {
  std::vector<CXmlNode> nodes;
  if (!m_node) return nodes;
  xmlXPathObjectPtr result = EvaluateXPath(m_node, xpath, variables);
  if (result && result->nodesetval) {
    nodes.reserve(static_cast<size_t>(result->nodesetval->nodeNr));
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      xmlNodePtr n = result->nodesetval->nodeTab[i];
      // Namespace nodes are copies owned by the result: they cannot be handed out.
      if (n && n->type != XML_NAMESPACE_DECL) nodes.push_back(CXmlNode(m_doc, n));
    }
  }
  if (result) xmlXPathFreeObject(result);
  return nodes;
}

CXmlNode CXmlNode::GetParent() const {
  if (!m_node || m_node->type == XML_ATTRIBUTE_NODE || !m_node->parent) return CXmlNode();
  return CXmlNode(m_doc, m_node->parent);
}

CXmlNode CXmlNode::GetFirstChild() const {
  if (!m_node || (m_node->type != XML_ELEMENT_NODE && m_node->type != XML_DOCUMENT_NODE)) return CXmlNode();
  return m_node->children ? CXmlNode(m_doc, m_node->children) : CXmlNode();
}

CXmlNode CXmlNode::GetLastChild() const {
  if (!m_node || (m_node->type != XML_ELEMENT_NODE && m_node->type != XML_DOCUMENT_NODE)) return CXmlNode();
  return m_node->last ? CXmlNode(m_doc, m_node->last) : CXmlNode();
}

CXmlNode CXmlNode::GetNextSibling() const {
  if (!m_node || m_node->type == XML_ATTRIBUTE_NODE || !m_node->next) return CXmlNode();
  return CXmlNode(m_doc, m_node->next);
}

std::vector<CXmlNode> CXmlNode::GetChildNodes() const {
  std::vector<CXmlNode> children;
  for (CXmlNode c = GetFirstChild(); c; c = c.GetNextSibling()) children.push_back(c);
  return children;
}

bool CXmlNode::Link(_xmlNode* child, _xmlNode* before) const {
  xmlNodePtr parent = m_node;
  if (!parent || !child || child->doc != m_doc->m_doc) return false;
  if (parent->type != XML_ELEMENT_NODE && parent->type != XML_DOCUMENT_NODE) return false;
  switch (child->type) {
    case XML_ELEMENT_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
      if (parent->type == XML_DOCUMENT_NODE) return false;
      break;
    default: return false;
  }
  for (xmlNodePtr p = parent; p; p = p->parent) {
    if (p == child) return false;
  }
  if (parent->type == XML_DOCUMENT_NODE && child->type == XML_ELEMENT_NODE) {
    xmlNodePtr root = xmlDocGetRootElement(m_doc->m_doc);
    if (root && root != child) return false;
  }
  if (before && (before->parent != parent || before == child || before->type == XML_ATTRIBUTE_NODE)) return false;

  if (child->parent) {
    xmlUnlinkNode(child);
  } else {
    m_doc->Attach(child);
  }
  // Linked by hand: xmlAddChild and its siblings merge adjacent text nodes and free the
  // one handed in, which would leave handles dangling.
  child->parent = parent;
  if (before) {
    child->next = before;
    child->prev = before->prev;
    if (before->prev) {
      before->prev->next = child;
    } else {
      parent->children = child;
    }
    before->prev = child;
  } else {
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last) {
      parent->last->next = child;
    } else {
      parent->children = child;
    }
    parent->last = child;
  }
  return true;
}

CXmlNode CXmlNode::AppendChild(const CXmlNode& child) const {
  if (!m_doc || child.m_doc != m_doc || !Link(child.m_node, nullptr)) return CXmlNode();
  return child;
}

CXmlNode CXmlNode::InsertBefore(const CXmlNode& child, const CXmlNode& before) const {
  if (!m_doc || child.m_doc != m_doc || (before && before.m_doc != m_doc)) return CXmlNode();
  if (!Link(child.m_node, before.m_node)) return CXmlNode();
  return child;
}

CXmlNode CXmlNode::RemoveChild(const CXmlNode& child) const {
  if (!m_node || !child.m_node || child.m_doc != m_doc || child.m_node->parent != m_node ||
      child.m_node->type == XML_ATTRIBUTE_NODE) {
    return CXmlNode();
  }
  xmlUnlinkNode(child.m_node);
  m_doc->Detach(child.m_node);
  return child;
}

// ---- CXmlDocument ----

CXmlDocument::CXmlDocument(Passkey, _xmlDoc* doc) : m_doc(doc) {}

CXmlDocument::~CXmlDocument() {
  QuietErrors quiet;
  // Each detached node is the root of its own subtree (it has no parent), so freeing
  // them one by one frees nothing twice.
  for (xmlNodePtr node : m_detached) xmlFreeNode(node);
  xmlFreeDoc(m_doc);
}

CXmlDocumentPtr CXmlDocument::Adopt(_xmlDoc* doc) {
  if (!doc) return nullptr;
  // libxml2 writes non-ASCII attribute text as character references when a document
  // names no encoding; the tree is UTF-8 whatever the source was.
  if (!doc->encoding) doc->encoding = xmlStrdup(BAD_CAST "UTF-8");
  return std::make_shared<CXmlDocument>(Passkey{}, doc);
}

CXmlDocumentPtr CXmlDocument::Create() {
  orvi::xml::EnsureInit();
  return Adopt(xmlNewDoc(BAD_CAST "1.0"));
}

namespace {

// The text as UTF-8 for the parser; nullopt when it is empty or over the cap.
std::optional<std::string> ParserInputOf(std::u16string_view text, const XmlParseOptions& options) {
  if (text.empty() || text.size() > options.maxBytes) return std::nullopt;
  std::string utf8 = Utf8Of(text);
  if (utf8.size() > options.maxBytes) return std::nullopt;
  return utf8;
}

}  // namespace

CXmlDocumentPtr CXmlDocument::ParseText(std::u16string_view text, const XmlParseOptions& options) {
  const std::optional<std::string> input = ParserInputOf(text, options);
  if (!input) return nullptr;
  const std::string& utf8 = *input;
  orvi::xml::SafeParse how;
  how.ignoreDeclaredEncoding = true;
  how.keepWhiteSpace = options.keepWhiteSpace;
  CXmlDocumentPtr doc = Adopt(orvi::xml::ParseSafely(utf8.data(), utf8.size(), how));
  if (!doc) return nullptr;
  doc->m_declaration = orvi::ReadXmlDeclaration(text.substr(0, 512));
  const std::string& declared = doc->m_declaration.encoding;
  if (IsUtf8Name(declared)) {
    doc->m_saveEncoding = XmlSaveEncoding::kUtf8;
  } else if (IsUtf16Name(declared) || EqualsNoCase(declared, "UTF-16BE")) {
    doc->m_saveEncoding = EqualsNoCase(declared, "UTF-16BE") ? XmlSaveEncoding::kUtf16BE : XmlSaveEncoding::kUtf16LE;
    doc->m_byteOrderMark = true;
  } else {
    doc->m_saveEncoding = XmlSaveEncoding::kNamed;
    doc->m_encodingName = declared;
  }
  return doc;
}

bool CXmlDocument::IsWellFormedText(std::u16string_view text, const XmlParseOptions& options) {
  const std::optional<std::string> input = ParserInputOf(text, options);
  orvi::xml::SafeParse how;
  how.ignoreDeclaredEncoding = true;
  return input && orvi::xml::IsWellFormedSafely(input->data(), input->size(), how);
}

// ---- CXmlAttributeTable ----

bool CXmlAttributeTable::operator==(const CXmlAttributeTable& other) const {
  if (m_rows != other.m_rows || m_cells.size() != other.m_cells.size()) return false;
  for (size_t i = 0; i < m_cells.size(); ++i) {
    if (ValueAt(i) != other.ValueAt(i)) return false;
  }
  return true;
}

void CXmlAttributeTable::Reset(std::u16string_view text, size_t width) {
  m_text = text;
  m_copies.clear();
  m_cells.clear();
  m_width = width;
  m_rows = 0;
}

void CXmlAttributeTable::AddRow() {
  m_cells.resize(m_cells.size() + m_width);
  ++m_rows;
}

void CXmlAttributeTable::SetPartOfText(size_t column, std::u16string_view part) {
  m_cells[(m_rows - 1) * m_width + column] = {static_cast<size_t>(part.data() - m_text.data()), part.size(), false};
}

void CXmlAttributeTable::SetCopy(size_t column, std::u16string_view value) {
  m_cells[(m_rows - 1) * m_width + column] = {m_copies.size(), value.size(), true};
  m_copies += value;
}

std::u16string_view CXmlAttributeTable::ValueAt(size_t cell) const {
  const Cell& c = m_cells[cell];
  return (c.copied ? std::u16string_view(m_copies) : m_text).substr(c.offset, c.length);
}

namespace {

// What ReadElementAttributes gathers while the parse runs.
struct CAttributeReading {
  std::string name, parentName;
  std::vector<std::string> attributes;  // the qualified names asked for
  std::vector<bool> openParents;        // for each open element, whether it is a parentName element
  CXmlAttributeTable* found;
};

// An attribute's value as the parser hands it over: where it held a reference, a '&' of the
// text stands as "&#38;" (the parser leaves the tree builder to read it), and nothing else does,
// since any other entity is refused.
CString AttributeValueOf(const xmlChar* begin, const xmlChar* end) {
  std::string_view value(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
  if (value.find('&') == std::string_view::npos) return CString::FromUtf8(value);
  static constexpr std::string_view kAmpersand = "&#38;";
  std::string text;
  for (size_t at = value.find(kAmpersand); at != std::string_view::npos; at = value.find(kAmpersand)) {
    text.append(value.substr(0, at)).push_back('&');
    value.remove_prefix(at + kAmpersand.size());
  }
  return CString::FromUtf8(text.append(value));
}

void OnElementStart(void* context, const xmlChar* localName, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
                    int attributeCount, int, const xmlChar** attributes) {
  auto* reading = static_cast<CAttributeReading*>(static_cast<xmlParserCtxtPtr>(context)->_private);
  const std::string_view name = uri ? std::string_view() : ToStringView(localName);
  const std::vector<bool>& open = reading->openParents;
  const bool underParent = reading->parentName.empty() || (!open.empty() && open.back());
  if (!name.empty() && name == reading->name && underParent) {
    reading->found->AddRow();
    // Each attribute comes as five pointers: local name, prefix, URI, value, value's end.
    for (int i = 0; i < attributeCount; ++i) {
      const xmlChar** attribute = attributes + 5 * i;
      for (size_t k = 0; k < reading->attributes.size(); ++k) {
        if (HasQualifiedName(attribute[1], attribute[0], reading->attributes[k])) {
          reading->found->SetCopy(k, AttributeValueOf(attribute[3], attribute[4]).view());
          break;
        }
      }
    }
  }
  reading->openParents.push_back(!name.empty() && name == reading->parentName);
}

void OnElementEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* reading = static_cast<CAttributeReading*>(static_cast<xmlParserCtxtPtr>(context)->_private);
  if (!reading->openParents.empty()) reading->openParents.pop_back();
}

}  // namespace

namespace orvi::xml {

bool ParseElementAttributes(std::u16string_view text, const AttributeQuery& query, size_t maxBytes,
                            CXmlAttributeTable* found) {
  found->Reset(text, query.attributes.size());
  XmlParseOptions options;
  options.maxBytes = maxBytes;
  const std::optional<std::string> input = ParserInputOf(text, options);
  if (!input) return false;
  CAttributeReading reading{Utf8Of(query.name), Utf8Of(query.parentName), {}, {}, found};
  for (std::u16string_view attribute : query.attributes) reading.attributes.push_back(Utf8Of(attribute));
  SafeParse how;
  how.ignoreDeclaredEncoding = true;
  const bool read = ReadSafely(input->data(), input->size(), how, {OnElementStart, OnElementEnd, &reading});
  if (!read) found->Reset(text, query.attributes.size());
  return read;
}

}  // namespace orvi::xml

bool CXmlDocument::ReadElementAttributes(std::u16string_view text, std::u16string_view name,
                                         std::u16string_view parentName, const std::vector<std::u16string_view>& names,
                                         CXmlAttributeTable* found, const XmlParseOptions& options) {
  // Manifests are plain markup: the scan reads nearly all of them, and the parse the rest.
  const orvi::xml::AttributeQuery query{name, parentName, names};
  return orvi::xml::ScanElementAttributes(text, query, options.maxBytes, found) ||
         orvi::xml::ParseElementAttributes(text, query, options.maxBytes, found);
}

CXmlDocumentPtr CXmlDocument::ParseBytes(const void* data, size_t length, const XmlParseOptions& options,
                                         const std::string& url) {
  if (!data || length == 0 || length > options.maxBytes) return nullptr;
  const Sniffed sniffed = SniffBytes(static_cast<const uint8_t*>(data), length);
  orvi::xml::SafeParse how;
  how.keepWhiteSpace = options.keepWhiteSpace;
  how.url = url.empty() ? nullptr : url.c_str();
  xmlDocPtr parsed = nullptr;
  if (sniffed.family == ByteFamily::kAsciiCompatible) {
    // libxml2 reads a UTF-8 BOM and the declared encoding itself.
    parsed = orvi::xml::ParseSafely(static_cast<const char*>(data), length, how);
  } else if (!sniffed.oddLength) {
    // 16-bit text is decoded here, so a declaration that names another encoding is harmless.
    const std::string utf8 = Utf8Of(sniffed.units);
    how.ignoreDeclaredEncoding = true;
    if (utf8.size() <= options.maxBytes) parsed = orvi::xml::ParseSafely(utf8.data(), utf8.size(), how);
  }
  CXmlDocumentPtr doc = Adopt(parsed);
  if (!doc) return nullptr;
  doc->m_declaration = orvi::ReadXmlDeclaration(sniffed.head);
  doc->m_byteOrderMark = sniffed.bom;
  switch (sniffed.family) {
    case ByteFamily::kUtf16LE: doc->m_saveEncoding = XmlSaveEncoding::kUtf16LE; break;
    case ByteFamily::kUtf16BE: doc->m_saveEncoding = XmlSaveEncoding::kUtf16BE; break;
    case ByteFamily::kAsciiCompatible:
      if (sniffed.bom || IsUtf8Name(doc->m_declaration.encoding)) {
        doc->m_saveEncoding = XmlSaveEncoding::kUtf8;
      } else {
        doc->m_saveEncoding = XmlSaveEncoding::kNamed;
        doc->m_encodingName = doc->m_declaration.encoding;
      }
      break;
  }
  return doc;
}

CXmlDocumentPtr CXmlDocument::LoadFile(const std::string& path, const XmlParseOptions& options) {
  if (path.empty()) return nullptr;
  orvi::FileSystem& fs = orvi::GetFileSystem();
  const orvi::FileStatus status = fs.Stat(path);
  if (!status.exists || status.isFolder || status.size <= 0 || static_cast<uint64_t>(status.size) > options.maxBytes) {
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  if (!orvi::ReadWholeFile(fs, path, &bytes)) return nullptr;
  return ParseBytes(bytes.data(), bytes.size(), options, path);
}

CXmlNode CXmlDocument::GetDocumentNode() { return CXmlNode(shared_from_this(), reinterpret_cast<xmlNodePtr>(m_doc)); }

CXmlNode CXmlDocument::GetDocumentElement() {
  xmlNodePtr root = xmlDocGetRootElement(m_doc);
  return root ? CXmlNode(shared_from_this(), root) : CXmlNode();
}

CXmlNode CXmlDocument::SelectSingleNode(std::u16string_view xpath, const CXPathVariables& variables) {
  return GetDocumentNode().SelectSingleNode(xpath, variables);
}

std::vector<CXmlNode> CXmlDocument::SelectNodes(std::u16string_view xpath, const CXPathVariables& variables) {
  return GetDocumentNode().SelectNodes(xpath, variables);
}

CString CXmlDocument::GetXml() { return GetDocumentNode().GetXml(); }

namespace {

// True for an element of no namespace named name (UTF-8): what the XPath name test selects.
bool IsElementNamed(const xmlNode* node, std::string_view name) {
  return node && node->type == XML_ELEMENT_NODE && !node->ns && ToStringView(node->name) == name;
}

}  // namespace

void CXmlDocument::CollectElements(std::u16string_view name, std::u16string_view parentName, size_t limit,
                                   std::vector<CXmlNode>* found) {
  const std::string wanted = Utf8Of(name), parent = Utf8Of(parentName);
  xmlNodePtr root = reinterpret_cast<xmlNodePtr>(m_doc);
  xmlNodePtr node = root->children;
  while (node && found->size() < limit) {
    if (IsElementNamed(node, wanted) && (parent.empty() || IsElementNamed(node->parent, parent))) {
      found->push_back(CXmlNode(shared_from_this(), node));
    }
    if (node->type == XML_ELEMENT_NODE && node->children) {
      node = node->children;
      continue;
    }
    node = NextAfterSubtree(node, root);
  }
}

CXmlNode CXmlNode::FindChildElement(std::u16string_view name) const {
  if (!m_node || (m_node->type != XML_ELEMENT_NODE && m_node->type != XML_DOCUMENT_NODE)) return CXmlNode();
  const std::string wanted = Utf8Of(name);
  for (xmlNodePtr child = m_node->children; child; child = child->next) {
    if (IsElementNamed(child, wanted)) return CXmlNode(m_doc, child);
  }
  return CXmlNode();
}

std::vector<CXmlNode> CXmlDocument::FindElements(std::u16string_view name, std::u16string_view parentName) {
  std::vector<CXmlNode> found;
  CollectElements(name, parentName, SIZE_MAX, &found);
  return found;
}

CXmlNode CXmlDocument::FindFirstElement(std::u16string_view name, std::u16string_view parentName) {
  std::vector<CXmlNode> found;
  CollectElements(name, parentName, 1, &found);
  return found.empty() ? CXmlNode() : found.front();
}

CXmlNode CXmlDocument::CreateElement(std::u16string_view name) {
  const std::string qname = Utf8Of(name);
  if (xmlValidateQName(XmlOf(qname), 0) != 0) return CXmlNode();
  xmlNodePtr node = xmlNewDocNode(m_doc, nullptr, XmlOf(qname), nullptr);
  if (!node) return CXmlNode();
  Detach(node);
  return CXmlNode(shared_from_this(), node);
}

CXmlNode CXmlDocument::CreateTextNode(std::u16string_view text) {
  const std::string value = ValueUtf8Of(text);
  xmlNodePtr node = xmlNewDocTextLen(m_doc, XmlOf(value), static_cast<int>(value.size()));
  if (!node) return CXmlNode();
  Detach(node);
  return CXmlNode(shared_from_this(), node);
}

bool CXmlDocument::Serialize(std::string* bytes) const {
  bytes->clear();
  QuietErrors quiet;
  XmlSaveEncoding encoding = m_saveEncoding;
  orvi::XmlDeclaration declaration = m_declaration;
  // An encoding in which markup does not read as ASCII (UTF-7, EBCDIC, ...) is not kept:
  // such a document is written as UTF-8 and says so.
  if (encoding == XmlSaveEncoding::kNamed && !orvi::xml::IsAsciiTransparent(m_encodingName.c_str())) {
    encoding = XmlSaveEncoding::kUtf8;
    declaration.encoding = "UTF-8";
  }
  std::string text = orvi::XmlDeclarationText(declaration, true);
  if (!text.empty()) text += '\n';
  const char* writer = encoding == XmlSaveEncoding::kNamed ? m_encodingName.c_str() : "UTF-8";
  for (xmlNodePtr child = m_doc->children; child; child = child->next) {
    if (!DumpNode(child, writer, &text)) return false;
    text += '\n';
  }
  // Every encoding written from here is UTF-8 or ASCII-transparent, so LF is one byte.
  text = WithCrLf(text);
  switch (encoding) {
    case XmlSaveEncoding::kUtf8:
      if (m_byteOrderMark) bytes->assign("\xEF\xBB\xBF");
      bytes->append(text);
      break;
    case XmlSaveEncoding::kUtf16LE:
    case XmlSaveEncoding::kUtf16BE: {
      const bool be = encoding == XmlSaveEncoding::kUtf16BE;
      if (m_byteOrderMark) bytes->assign(be ? "\xFE\xFF" : "\xFF\xFE");
      AppendUtf16(orvi::Utf8ToUtf16(text), be, bytes);
      break;
    }
    case XmlSaveEncoding::kNamed: *bytes = std::move(text); break;
  }
  return true;
}

bool CXmlDocument::Save(const std::string& path) const {
  std::string bytes;
  if (!Serialize(&bytes)) return false;
  return orvi::WriteFileAtomically(orvi::GetFileSystem(), path, bytes.data(), bytes.size(), true).ok();
}
