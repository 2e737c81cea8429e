#include "service/library/context_snippets.h"

#include <cstdint>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "common/xml_escape.h"
#include "service/library/attribute_value.h"
#include "service/library/element_codes.h"
#include "service/library/markup_character.h"
#include "service/library/markup_tokenizer.h"

namespace {

constexpr size_t kLeftContext = 10;        // characters shown before a hit
constexpr size_t kWholeRightContext = 20;  // a right context up to this long is shown whole
constexpr size_t kRightContext = 10;       // characters shown after a hit otherwise
constexpr size_t kMostScopeItems = 10;
constexpr size_t kMostHitItems = 20;

constexpr std::u16string_view kEllipsis = u"...";

// One hit and the text between the hit before and it; a last record holds the text after the
// last hit. id, page and row are read only by the per-hit snippets.
struct CSnippetRecord {
  int32_t id = 0;
  std::u16string page;
  std::u16string row;
  std::u16string hit;
  std::u16string before;
};

// Appends text to out with the references a result document can hold kept and everything else
// escaped: an undeclared entity or a reference to a character XML cannot hold is shown as written.
void AppendSnippetText(std::u16string_view text, std::u16string* out) {
  size_t plain = 0;  // start of the text not written yet
  for (size_t i = 0; i < text.size();) {
    const size_t length = MarkupCharacterLength(text, i);
    if (text[i] == u'&' && length > 1 && IsXmlReference(text.substr(i, length))) {
      out->append(EscapeXmlText(text.substr(plain, i - plain)).view());
      out->append(text.substr(i, length));
      plain = i + length;
    }
    i += length;
  }
  out->append(EscapeXmlText(text.substr(plain)).view());
}

// Appends hit i of records, shaped, to out; record i + 1 must exist. A right context shown
// whole is emptied in record i + 1, so that it is not shown again as the next left context.
void AppendShapedHit(std::vector<CSnippetRecord>* records, size_t i, std::u16string* out) {
  const std::u16string_view before = (*records)[i].before;
  if (CountMarkupCharacters(before) > kLeftContext) {
    out->append(kEllipsis);
    AppendSnippetText(LastMarkupCharacters(before, kLeftContext), out);
  } else {
    AppendSnippetText(before, out);
  }
  out->append(u"<orvi.emphersize>");
  AppendSnippetText((*records)[i].hit, out);
  out->append(u"</orvi.emphersize>");
  std::u16string& after = (*records)[i + 1].before;
  if (CountMarkupCharacters(after) <= kWholeRightContext) {
    AppendSnippetText(after, out);
    after.clear();
  } else {
    AppendSnippetText(FirstMarkupCharacters(after, kRightContext), out);
    out->append(kEllipsis);
  }
}

// One item per scope element (title or note) that holds hits.
class CContextSnippetConverter final : public CMarkupHandler {
 public:
  explicit CContextSnippetConverter(int32_t scopeCode) : m_scopeCode(scopeCode) {}

  CString Result() const {
    std::u16string out = u"<context>";
    const size_t n = m_items.size();
    const size_t shown = n <= kMostScopeItems ? n : kMostScopeItems;
    for (size_t i = 0; i < shown; ++i) {
      out += u"<item>";
      out += m_items[n <= kMostScopeItems ? i : i * n / kMostScopeItems];
      out += u"</item>";
    }
    out += u"</context>";
    return CString(std::move(out));
  }

  void OnStartElement(const CTextPiece& name, const CTextPiece&) override {
    const int32_t code = ClassifyElement(name.view());
    if (code == m_scopeCode) {
      m_inScope = true;
      m_hit.clear();
      m_running.clear();
    }
    if (code == element::kEmphasis) m_inHit = true;
  }

  void OnEndElement(const CTextPiece& name) override {
    const int32_t code = ClassifyElement(name.view());
    if (code == element::kEmphasis) {
      if (m_inScope) m_records.push_back({0, {}, {}, std::move(m_hit), std::move(m_running)});
      m_hit.clear();
      m_running.clear();
      m_inHit = false;
    } else if (code == m_scopeCode) {
      if (!m_records.empty()) FinishItem();
      m_hit.clear();
      m_running.clear();
      m_inScope = false;
      m_inHit = false;
    }
  }

  void OnText(const CTextPiece& piece) override {
    if (!m_inScope) return;
    (m_inHit ? m_hit : m_running).append(TrimPiece(piece));
  }

 private:
  void FinishItem() {
    m_records.push_back({0, {}, {}, std::move(m_hit), std::move(m_running)});
    std::u16string item;
    for (size_t i = 0; i + 1 < m_records.size(); ++i) AppendShapedHit(&m_records, i, &item);
    m_items.push_back(std::move(item));
    m_records.clear();
  }

  const int32_t m_scopeCode;
  bool m_inScope = false;
  bool m_inHit = false;
  std::u16string m_hit;
  std::u16string m_running;
  std::vector<CSnippetRecord> m_records;
  std::vector<std::u16string> m_items;
};

// One item per hit, with the page and line it lies on.
class CNoteSnippetConverter final : public CMarkupHandler {
 public:
  CString Result() {
    std::u16string out = u"<context>";
    const size_t hits = m_records.empty() ? 0 : m_records.size() - 1;
    for (size_t i = 0; i < hits && i < kMostHitItems; ++i) {
      out += u"<item page='";
      out += EscapeXmlAttribute(m_records[i].page).view();
      out += u"' row='";
      out += EscapeXmlAttribute(m_records[i].row).view();
      out += u"'>";
      AppendShapedHit(&m_records, i, &out);
      out += u"</item>";
    }
    out += u"</context>";
    return CString(std::move(out));
  }

  void OnStartElement(const CTextPiece& name, const CTextPiece& attributes) override {
    if (HasEveryShownHit()) return;
    switch (ClassifyElement(name.view())) {
      case element::kEmphasis:
        m_inHit = true;
        m_pending.id = TextToInt(GetAttributeValue(attributes.view(), u"id"));
        break;
      case element::kLb: m_lineId = GetAttributeValue(attributes.view(), u"id").str(); break;
      case element::kPb: m_pageId = GetAttributeValue(attributes.view(), u"id").str(); break;
      default: break;
    }
  }

  void OnEndElement(const CTextPiece& name) override {
    if (HasEveryShownHit() || ClassifyElement(name.view()) != element::kEmphasis) return;
    if (!m_lineId.empty()) m_pending.row = m_lineId;
    if (!m_pageId.empty()) m_pending.page = m_pageId;
    if (!m_records.empty() && m_records.back().id == m_pending.id) {
      // One hit marked in several pieces: the text between them belongs to it.
      m_records.back().hit += m_pending.before;
      m_records.back().hit += m_pending.hit;
    } else {
      m_records.push_back(m_pending);
    }
    m_pending.hit.clear();
    m_pending.before.clear();
    m_lineId.clear();
    m_pageId.clear();
    m_inHit = false;
  }

  void OnText(const CTextPiece& piece) override {
    if (HasEveryShownHit()) return;
    (m_inHit ? m_pending.hit : m_pending.before).append(TrimPiece(piece));
  }

  void OnEnd() override {
    if (!HasEveryShownHit()) m_records.push_back(m_pending);
  }

 private:
  // True once the shown hits and the record after the last of them (which holds its right
  // context) are read: the rest of the markup changes nothing that is shown.
  bool HasEveryShownHit() const { return m_records.size() > kMostHitItems; }

  bool m_inHit = false;
  CSnippetRecord m_pending;
  std::u16string m_lineId;
  std::u16string m_pageId;
  std::vector<CSnippetRecord> m_records;
};

}  // namespace

CString BuildHitContext(std::u16string_view markedMarkup, std::u16string_view scope) {
  const int32_t scopeCode = ClassifyElement(scope);
  if (scopeCode == element::kTitle || scopeCode == element::kNote) {
    CContextSnippetConverter converter(scopeCode);
    TokenizeMarkup(markedMarkup, &converter);
    return converter.Result();
  }
  CNoteSnippetConverter converter;
  TokenizeMarkup(markedMarkup, &converter);
  return converter.Result();
}
