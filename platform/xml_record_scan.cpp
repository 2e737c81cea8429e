#include "platform/xml_record_scan.h"

#include <algorithm>
#include <array>

#include "platform/utf.h"
#include "platform/xml_ascii_name.h"
#include "platform/xml_document.h"

namespace {

// Small enough for every bound of the parse and for GetXml's well-formed answer (32 KiB of UTF-8).
constexpr size_t kMaxUnits = 8000;
constexpr size_t kMaxDepth = 128;

// Text units the writer puts out as they are: XML's characters from U+0020 outside the surrogates
// (a pair of them is read on its own), but for the markup it escapes.
constexpr bool IsTextUnit(char16_t c) {
  return c >= 0x20 && (c < 0xD800 || (c >= 0xE000 && c <= 0xFFFD)) && c != u'<' && c != u'>' && c != u'&';
}
constexpr bool IsValueUnit(char16_t c) {
  return c >= 0x20 && c < 0x7F && c != u'<' && c != u'>' && c != u'&' && c != u'"';
}

class CRecordScan {
 public:
  CRecordScan(std::u16string_view text, std::u16string_view name, std::u16string_view parentName)
      : m_at(text.data()), m_end(text.data() + text.size()), m_name(name), m_parentName(parentName) {}

  std::optional<CXmlScannedRecord> Read() {
    if (m_at < m_end && *m_at == 0xFEFF) ++m_at;
    if (!At(u"<") || !ReadStartTag()) return std::nullopt;
    while (!m_open.empty()) {
      if (!ReadText()) return std::nullopt;
      if (At(u"</")) {
        if (!ReadEndTag()) return std::nullopt;
      } else if (!At(u"<") || !ReadStartTag()) {
        return std::nullopt;
      }
    }
    if (m_at != m_end || m_record.parentXml.empty()) return std::nullopt;
    return std::move(m_record);
  }

 private:
  struct OpenElement {
    std::u16string_view name;
    const char16_t* start;
  };

  bool At(std::u16string_view s) const {
    return static_cast<size_t>(m_end - m_at) >= s.size() && std::equal(s.begin(), s.end(), m_at);
  }

  // A name that is no reserved one (those starting with "xml" in any case, "xmlns" among them).
  bool ReadName(std::u16string_view* name) {
    const char16_t* start = m_at;
    m_at = orvi::xml::SkipAsciiName(m_at, m_end);
    if (m_at == start) return false;
    *name = std::u16string_view(start, static_cast<size_t>(m_at - start));
    return !(name->size() >= 3 && ((*name)[0] | 0x20) == u'x' && ((*name)[1] | 0x20) == u'm' &&
             ((*name)[2] | 0x20) == u'l');
  }

  bool ReadAttribute(std::vector<CXmlScannedAttribute>* attributes) {
    std::u16string_view name;
    if (!ReadName(&name) || !At(u"=\"")) return false;
    m_at += 2;
    const char16_t* value = m_at;
    while (m_at < m_end && IsValueUnit(*m_at)) ++m_at;
    // The parse refuses an element past its attribute bound.
    if (!At(u"\"") || attributes->size() == kXmlMaxAttributesPerElement) return false;
    for (const CXmlScannedAttribute& earlier : *attributes) {
      if (earlier.first == name) return false;
    }
    attributes->emplace_back(name, std::u16string_view(value, static_cast<size_t>(m_at - value)));
    ++m_at;
    return true;
  }

  // '<' is at.
  bool ReadStartTag() {
    const char16_t* start = m_at++;
    std::u16string_view name;
    if (!ReadName(&name)) return false;
    const size_t depth = m_open.size();
    const bool isRecord = !m_found && name == m_name;
    if (isRecord) {
      // The first such element decides: the parse's record is its parent.
      if (depth == 0 || m_open.back().name != m_parentName) return false;
      m_found = true;
      m_recordDepth = depth;
    }
    const bool isChild = m_recordOpen && depth == m_recordDepth + 1;
    std::vector<CXmlScannedAttribute> others;
    std::vector<CXmlScannedAttribute>* attributes = &others;
    if (isRecord) attributes = &m_record.attributes;
    if (isChild) attributes = &m_record.children.emplace_back(CXmlScannedChild{name, {}, {}}).attributes;
    while (At(u" ")) {
      ++m_at;
      if (!ReadAttribute(attributes)) return false;
    }
    if (At(u"/>")) {
      m_at += 2;
      return depth > 0;
    }
    // GetXml's well-formed answer counts the level of an element's content too.
    if (!At(u">") || depth + 1 == kMaxDepth) return false;
    ++m_at;
    // The writer gives an element without content as "<a/>".
    if (At(u"</")) return false;
    m_open.push_back({name, start});
    if (isRecord) m_recordOpen = true;
    return true;
  }

  // "</" is at.
  bool ReadEndTag() {
    m_at += 2;
    std::u16string_view name;
    if (!ReadName(&name) || name != m_open.back().name || !At(u">")) return false;
    ++m_at;
    const char16_t* start = m_open.back().start;
    m_open.pop_back();
    if (m_recordOpen && m_open.size() == m_recordDepth) m_recordOpen = false;
    if (m_found && m_open.size() + 1 == m_recordDepth && m_record.parentXml.empty()) {
      m_record.parentXml = std::u16string_view(start, static_cast<size_t>(m_at - start));
    }
    return true;
  }

  // Text up to the next '<'; inside a child of the record it is that child's.
  bool ReadText() {
    std::u16string* text = m_recordOpen && m_open.size() > m_recordDepth + 1 ? &m_record.children.back().text : nullptr;
    static constexpr std::array<std::pair<std::u16string_view, char16_t>, 3> kReferences = {
        {{u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}}};
    for (;;) {
      const char16_t* run = m_at;
      for (;;) {
        while (m_at < m_end && IsTextUnit(*m_at)) ++m_at;
        if (m_end - m_at < 2 || !orvi::IsHighSurrogateUnit(m_at[0]) || !orvi::IsLowSurrogateUnit(m_at[1])) break;
        m_at += 2;
      }
      if (text) text->append(run, m_at);
      if (m_at == m_end || *m_at == u'<') return true;
      const auto reference =
          std::find_if(kReferences.begin(), kReferences.end(), [this](const auto& entry) { return At(entry.first); });
      if (reference == kReferences.end()) return false;
      m_at += reference->first.size();
      if (text) *text += reference->second;
    }
  }

  const char16_t* m_at;
  const char16_t* m_end;
  std::u16string_view m_name, m_parentName;
  std::vector<OpenElement> m_open;
  bool m_found = false;
  bool m_recordOpen = false;
  size_t m_recordDepth = 0;  // the number of elements open around the record
  CXmlScannedRecord m_record;
};

}  // namespace

std::u16string_view ScannedAttribute(const std::vector<CXmlScannedAttribute>& attributes, std::u16string_view name) {
  for (const CXmlScannedAttribute& attribute : attributes) {
    if (attribute.first == name) return attribute.second;
  }
  return {};
}

std::optional<CXmlScannedRecord> ScanXmlRecord(std::u16string_view text, std::u16string_view name,
                                               std::u16string_view parentName) {
  if (text.size() > kMaxUnits) return std::nullopt;
  return CRecordScan(text, name, parentName).Read();
}
