// XML documents and nodes: the system's stand-in for the MSXML 4.0 DOM and XPath,
// over libxml2.
//
// A document travels as a CXmlDocumentPtr (shared ownership, in place of a COM smart
// pointer); every CXmlNode keeps its document alive, so a node taken from a document
// stays valid after the last CXmlDocumentPtr is gone. Nodes removed from the tree stay
// valid too; they are freed with the document.
//
// Parsing is safe for outside input: no network, no DTD loading, no entity expansion,
// documents that declare entities are refused, libxml2's depth and size limits hold, the
// input is capped and so are the attributes of an element and the namespace declarations in
// scope (kXmlMaxAttributesPerElement, kXmlMaxNamespacesInScope). Nothing is ever printed.
// Whitespace-only text nodes are dropped unless the caller asks to keep them (MSXML's
// default). Text handed over as UTF-16 is parsed as UTF-16 whatever its declaration says.
//
// Threads: a document and its nodes are used by one thread at a time (the caller
// serialises); different documents may be used on different threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "platform/cstring.h"
#include "platform/xml_declaration.h"

struct _xmlDoc;
struct _xmlNode;

class CXmlDocument;
class CXslStylesheet;
using CXmlDocumentPtr = std::shared_ptr<CXmlDocument>;

// Input larger than this is refused unless a caller sets another cap.
inline constexpr size_t kXmlDefaultMaxBytes = 64u << 20;
// A document that gives one element more attributes than this (namespace declarations and
// defaults of its document type counted) is refused: the parser's check for repeated
// attributes grows with the square of their number. The system's own documents have a few
// dozen at most.
inline constexpr size_t kXmlMaxAttributesPerElement = 1000;
// A document with more namespace declarations in scope at one element (its own and those of
// the elements around it) is refused: the parser looks every prefix up through all of them.
// The system's stylesheets declare about ten.
inline constexpr size_t kXmlMaxNamespacesInScope = 100;

struct XmlParseOptions {
  bool keepWhiteSpace = false;            // keep whitespace-only text nodes
  size_t maxBytes = kXmlDefaultMaxBytes;  // cap on the input (UTF-8 bytes for text input)
};

// A value bound to the XPath variable $name: a text or a number. Outside values go into
// an XPath this way, never by formatting them into the expression.
struct CXPathVariable {
  std::u16string name;
  std::variant<std::u16string, double> value;

  CXPathVariable(std::u16string_view n, std::u16string_view text) : name(n), value(std::u16string(text)) {}
  CXPathVariable(std::u16string_view n, const CString& text) : name(n), value(text.str()) {}
  CXPathVariable(std::u16string_view n, const char16_t* text) : name(n), value(std::u16string(text ? text : u"")) {}
  CXPathVariable(std::u16string_view n, double number) : name(n), value(number) {}
  CXPathVariable(std::u16string_view n, int number) : name(n), value(static_cast<double>(number)) {}
};
using CXPathVariables = std::vector<CXPathVariable>;

enum class XmlNodeType {
  kElement,
  kAttribute,
  kText,
  kCData,
  kProcessingInstruction,
  kComment,
  kDocument,
  kDocumentType,
  kOther,
};

// A handle to one node of a document, or the null handle. Copies are handles to the
// same node. Every operation on the null handle fails harmlessly (empty text, null
// node, false).
class CXmlNode {
 public:
  CXmlNode() = default;

  bool IsNull() const { return m_node == nullptr; }
  explicit operator bool() const { return m_node != nullptr; }
  friend bool operator==(const CXmlNode& a, const CXmlNode& b) { return a.m_node == b.m_node; }

  XmlNodeType GetType() const;
  // MSXML's nodeName: the qualified name of an element, attribute or processing
  // instruction target; "#text", "#cdata-section", "#comment", "#document" otherwise.
  CString GetName() const;

  // MSXML's text: the concatenated text and CDATA of the node and its descendants; the
  // value of an attribute; the content of a text, comment or processing instruction.
  CString GetText() const;
  // Sets the text: an element's children are replaced by one text node (none for the
  // empty text); an attribute gets the value; a text, CDATA or comment node its content.
  // Units XML cannot hold become U+FFFD here and in SetAttribute and CreateTextNode, so
  // the document always serialises to well-formed XML. False for other nodes.
  bool SetText(std::u16string_view text) const;

  // MSXML's xml: the node serialised as UTF-16 text, line ends written CR LF. A document
  // gives its declaration (without encoding) when it had one, then each top-level node
  // followed by CR LF.
  CString GetXml() const;
  // GetXml, with *wellFormedContent true when the text is known, without a parse, to be
  // well-formed as the content of an element, within every bound and limit of the parse: this
  // is an element whose subtree holds only elements, attributes and text, declares every prefix
  // it uses, is at most 128 deep and is written in 32 KiB. False says only that the text must
  // be checked.
  CString GetXml(bool* wellFormedContent) const;

  // The attribute of an element by qualified name. False, and value emptied, when this
  // is not an element or it has no such attribute.
  bool GetAttribute(std::u16string_view name, CString* value) const;
  // The attribute's value, empty when it is missing.
  CString GetAttribute(std::u16string_view name) const;
  bool HasAttribute(std::u16string_view name) const;
  // Sets or adds the attribute (the value is taken literally). False when this is not
  // an element or the name is not a valid qualified name.
  bool SetAttribute(std::u16string_view name, std::u16string_view value) const;
  // Removes the attribute; false when there was none.
  bool RemoveAttribute(std::u16string_view name) const;

  // The first node that xpath selects with this node as the context node; the null node
  // when nothing matches, the expression does not compile or does not give a node set.
  CXmlNode SelectSingleNode(std::u16string_view xpath, const CXPathVariables& variables = {}) const;
  // Every node that xpath selects, in document order; empty as above.
  std::vector<CXmlNode> SelectNodes(std::u16string_view xpath, const CXPathVariables& variables = {}) const;

  CXmlNode GetParent() const;
  CXmlNode GetFirstChild() const;
  CXmlNode GetLastChild() const;
  CXmlNode GetNextSibling() const;
  // The children in order (attributes are not children).
  std::vector<CXmlNode> GetChildNodes() const;
  // The first child element named name of no namespace, as the XPath name test "name" selects
  // it from this node, found without XPath; the null node when there is none.
  CXmlNode FindChildElement(std::u16string_view name) const;

  // Appends child (a node of the same document; moved when it is already in a tree) as
  // the last child of this element or document. Returns child, or the null node when it
  // cannot go there (another document, an attribute, this node or an ancestor, a second
  // document element).
  CXmlNode AppendChild(const CXmlNode& child) const;
  // Inserts child before before, a child of this node; a null before appends.
  CXmlNode InsertBefore(const CXmlNode& child, const CXmlNode& before) const;
  // Takes child, a child of this node, out of the tree and returns it; null otherwise.
  CXmlNode RemoveChild(const CXmlNode& child) const;

  // The document the node belongs to; null for the null node.
  const CXmlDocumentPtr& GetOwnerDocument() const { return m_doc; }

 private:
  friend class CXmlDocument;
  CXmlNode(CXmlDocumentPtr doc, _xmlNode* node) : m_doc(std::move(doc)), m_node(node) {}
  bool Link(_xmlNode* child, _xmlNode* before) const;

  CXmlDocumentPtr m_doc;
  _xmlNode* m_node = nullptr;
};

// The encoding a document is written in by Save.
enum class XmlSaveEncoding {
  kUtf8,     // UTF-8
  kUtf16LE,  // UTF-16 little-endian
  kUtf16BE,  // UTF-16 big-endian
  kNamed,    // an ASCII-compatible encoding named in the declaration (GB2312, Big5, ...)
};

// The values CXmlDocument::ReadElementAttributes reads: a row an element, in document order, and
// in each the attributes asked for, in that order (empty for one the element lacks). A value is a
// view into the text read, or into the table where the reading changed it (references, white
// space): the text must outlive the table's use, and a view the table's.
class CXmlAttributeTable {
 public:
  class Row {
   public:
    std::u16string_view operator[](size_t column) const { return m_table->ValueAt(m_first + column); }

   private:
    friend class CXmlAttributeTable;
    Row(const CXmlAttributeTable* table, size_t first) : m_table(table), m_first(first) {}
    const CXmlAttributeTable* m_table;
    size_t m_first;
  };
  class Iterator {
   public:
    Row operator*() const { return m_table->GetRow(m_row); }
    Iterator& operator++() {
      ++m_row;
      return *this;
    }
    bool operator==(const Iterator& other) const = default;

   private:
    friend class CXmlAttributeTable;
    Iterator(const CXmlAttributeTable* table, size_t row) : m_table(table), m_row(row) {}
    const CXmlAttributeTable* m_table;
    size_t m_row;
  };

  size_t size() const { return m_rows; }
  bool empty() const { return m_rows == 0; }
  // The columns of each row: the attributes asked for.
  size_t width() const { return m_width; }
  Row GetRow(size_t row) const { return Row(this, row * m_width); }
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, m_rows); }
  // Equal rows of equal values, wherever the values lie.
  bool operator==(const CXmlAttributeTable& other) const;

  // Building, for the readers: an empty table of width columns over text.
  void Reset(std::u16string_view text, size_t width);
  // A new last row of empty values.
  void AddRow();
  // Column of the last row: part, a part of the text; a copy of value.
  void SetPartOfText(size_t column, std::u16string_view part);
  void SetCopy(size_t column, std::u16string_view value);

 private:
  struct Cell {
    size_t offset = 0, length = 0;  // in the text, or in m_copies
    bool copied = false;
  };
  std::u16string_view ValueAt(size_t cell) const;

  std::u16string_view m_text;
  std::u16string m_copies;
  std::vector<Cell> m_cells;
  size_t m_width = 0, m_rows = 0;
};

class CXmlDocument : public std::enable_shared_from_this<CXmlDocument> {
  struct Passkey {};

 public:
  // An empty document (no declaration; saved as UTF-8 without BOM).
  static CXmlDocumentPtr Create();
  // Parses UTF-16 text (a leading U+FEFF is skipped; the declared encoding is ignored;
  // a lone surrogate reads as U+FFFD). Null when the text is empty, over the cap, not
  // well-formed or refused. Saved in the declared encoding, UTF-16 with BOM when it
  // declares UTF-16, UTF-8 without one. Any thread.
  static CXmlDocumentPtr ParseText(std::u16string_view text, const XmlParseOptions& options = {});
  // True exactly when ParseText would give a document for text; builds none. Any thread.
  static bool IsWellFormedText(std::u16string_view text, const XmlParseOptions& options = {});
  // For each element that FindElements(name, parentName) selects in ParseText's document of
  // text, in document order, the values of its attributes of the qualified names given (empty
  // for one it lacks), as GetAttribute gives them; read without building the tree. False, with
  // *found empty, exactly when ParseText gives no document. The values may be views into text.
  // Any thread.
  static bool ReadElementAttributes(std::u16string_view text, std::u16string_view name, std::u16string_view parentName,
                                    const std::vector<std::u16string_view>& names, CXmlAttributeTable* found,
                                    const XmlParseOptions& options = {});
  // Parses the bytes of a file: the encoding comes from the BOM, the first bytes and the
  // declaration (UTF-8 when nothing says otherwise). url, when given, is the document's
  // base for relative references (XSLT document()). Saved in the same encoding, with a
  // BOM when it had one. Null as for ParseText. Any thread.
  static CXmlDocumentPtr ParseBytes(const void* data, size_t length, const XmlParseOptions& options = {},
                                    const std::string& url = {});
  // Reads the file through the file layer and parses it as ParseBytes; the path is its
  // URL. Null when it is missing, a folder, over the cap, unreadable or not parsed.
  static CXmlDocumentPtr LoadFile(const std::string& path, const XmlParseOptions& options = {});

  CXmlDocument(Passkey, _xmlDoc* doc);
  ~CXmlDocument();
  CXmlDocument(const CXmlDocument&) = delete;
  CXmlDocument& operator=(const CXmlDocument&) = delete;

  // The document itself as a node (the context for absolute XPath).
  CXmlNode GetDocumentNode();
  // The root element; null when the document has none.
  CXmlNode GetDocumentElement();
  // Shorthands for GetDocumentNode().SelectSingleNode / SelectNodes / GetXml.
  CXmlNode SelectSingleNode(std::u16string_view xpath, const CXPathVariables& variables = {});
  std::vector<CXmlNode> SelectNodes(std::u16string_view xpath, const CXPathVariables& variables = {});
  CString GetXml();
  // The elements that the XPath "//parentName/name" selects, or "//name" when parentName is
  // empty, in document order (names of no namespace, as the XPath name tests select them): found
  // by a walk of the tree, for the look-ups made once per document read.
  std::vector<CXmlNode> FindElements(std::u16string_view name, std::u16string_view parentName = {});
  // The first of FindElements; the null node when there is none.
  CXmlNode FindFirstElement(std::u16string_view name, std::u16string_view parentName = {});

  // A new element (or text node) of this document, not yet in the tree. Null for a
  // name that is not a valid qualified name.
  CXmlNode CreateElement(std::u16string_view name);
  CXmlNode CreateTextNode(std::u16string_view text);

  // The document's bytes as Save writes them: BOM when it had one, the declaration
  // (with its encoding) when it had one, each top-level node followed by CR LF. False
  // when the encoding cannot express the document.
  bool Serialize(std::string* bytes) const;
  // Writes Serialize's bytes to path through the file layer, replacing the file
  // atomically: on failure the old file is left as it was. False on any failure.
  bool Save(const std::string& path) const;

  XmlSaveEncoding GetSaveEncoding() const { return m_saveEncoding; }
  bool HasByteOrderMark() const { return m_byteOrderMark; }

 private:
  friend class CXmlNode;
  friend class CXslStylesheet;

  static CXmlDocumentPtr Adopt(_xmlDoc* doc);
  // Walks the elements in document order, adding those FindElements selects to *found, up to
  // limit of them.
  void CollectElements(std::u16string_view name, std::u16string_view parentName, size_t limit,
                       std::vector<CXmlNode>* found);
  // Keeps a node that left the tree until the document goes.
  void Detach(_xmlNode* node) { m_detached.insert(node); }
  void Attach(_xmlNode* node) { m_detached.erase(node); }

  _xmlDoc* m_doc;
  std::unordered_set<_xmlNode*> m_detached;
  orvi::XmlDeclaration m_declaration;
  XmlSaveEncoding m_saveEncoding = XmlSaveEncoding::kUtf8;
  std::string m_encodingName;  // for kNamed
  bool m_byteOrderMark = false;
};
