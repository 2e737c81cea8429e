/*
 * Keeps a cell's own character apart from what a reader lays over it, so that clearing an
 * emendation or a mark brings back the page's text unchanged. GetText prefers the emendation,
 * while the "rst" attribute still gives the original. Page and row numbers are not stored but
 * looked up through the ancestors on each call. The free functions turn keywords into type codes,
 * map characters through a table and cut decorator text, with kBoxChars as the one list of
 * position characters.
 */
#include "page/glyph_element.h"

#include "common/number_text.h"
#include "page/element_visitor.h"
#include "page/page_geometry.h"

namespace {

struct BoxChar {
  char16_t unit;
  int32_t sides;
};

// The box-drawing position characters of decorated characters and the sides they stand for.
constexpr BoxChar kBoxChars[] = {
    {u'\u250F', kSideLeft + kSideTop},
    {u'\u2513', kSideTop + kSideRight},
    {u'\u2517', kSideLeft + kSideBottom},
    {u'\u251B', kSideRight + kSideBottom},
    {u'\u2523', kSideLeft},
    {u'\u252B', kSideRight},
    {u'\u2533', kSideTop},
    {u'\u253B', kSideBottom},
};

// Returning 0 for an ordinary character works because each entry has at least one side bit;
// SplitAtBoxChars would not cut at an entry with 0.
int32_t BoxSidesOf(char16_t unit) {
  for (const BoxChar& box : kBoxChars) {
    if (box.unit == unit) {
      return box.sides;
    }
  }
  return 0;
}

struct CharTypeName {
  const char16_t* keyword;
  int32_t code;
};

constexpr CharTypeName kCharTypes[] = {
    {u"image", kCharImage},         {u"rotate90", kCharRotate90},        {u"rotate180", kCharRotate180},
    {u"rotate270", kCharRotate270}, {u"bound_circle", kCharBoundCircle}, {u"bound_square", kCharBoundSquare},
    {u"bound_six", kCharBoundSix},  {u"reflect90", kCharReflect90},      {u"reflect180", kCharReflect180},
    {u"composite", kCharComposite}, {u"decorator", kCharDecorator},
};

// The first character of text: two units for a high surrogate followed by a low one.
CString FirstCharacter(const CString& text) {
  // The length is tested first so that text[1] is read only where it exists; a lone high surrogate
  // falls through to the single unit.
  if (text.GetLength() >= 2 && text[0] >= 0xD800 && text[0] <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
    return text.Left(2);
  }
  return text.Left(1);
}

}  // namespace

CGlyphElement::CGlyphElement(const CString& text, int32_t flags, const RECT& rect, int32_t position,
                             const CString& value, const CString& pictureName)
    : m_text(text), m_value(value), m_pictureName(pictureName), m_position(position), m_flags(flags) {
  SetBothRects(rect.left, rect.top, rect.right, rect.bottom);
}

int32_t CGlyphElement::SelectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                    const CSelectionCriteria& criteria) {
  return SelectByDraggedRect(x1, y1, x2, y2, criteria, 1);
}

CString CGlyphElement::GetText(bool selectedOnly) const {
  if (selectedOnly && GetHighlight() == 0) {
    return CString();
  }
  return m_emendation.IsEmpty() ? m_text : m_emendation;
}

int32_t CGlyphElement::SetAttribute(const CString& name, const CString& value) {
  // The emendation is left alone, so GetText goes on returning it after the text has changed.
  if (name == u"rst") {
    m_text = FirstCharacter(value);
  }
  return 1;
}

CString CGlyphElement::GetAttribute(const CString& name) const {
  if (name == u"rst") {
    return m_text;
  }
  if (name == u"emendation") {
    return m_emendation;
  }
  if (name == u"decorator") {
    return IntToText(m_flags);
  }
  return CPageElement::GetAttribute(name);
}

int32_t CGlyphElement::Accept(CElementVisitor& visitor) { return visitor.VisitGlyph(this); }

bool CGlyphElement::Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode) {
  return ArrangeLeafOnBaseline(this, kind, dx, dy, mode);
}

int32_t CGlyphElement::SetMark(const CString&, const CString& value) {
  if (value == u"<，>") {
    m_mark = u"，";
  } else if (value == u"<。>") {
    m_mark = u"。";
  } else {
    // An empty value also lands here and so removes the emendation.
    m_emendation = value;
  }
  return 0;
}

int32_t CGlyphElement::ClearMark() {
  // One layer goes per call: a glyph with both needs two calls, the second for the mark.
  if (!m_emendation.IsEmpty()) {
    m_emendation.Empty();
  } else {
    m_mark.Empty();
  }
  return 1;
}

int32_t CGlyphElement::ClearEmendation(EmendationKind kind) {
  (kind == EmendationKind::kReplacement ? m_emendation : m_mark).Empty();
  return 1;
}

CString CGlyphElement::GetPageNo() {
  CPageElement* sheet = FindAncestor(kElementSheet);
  return sheet != nullptr ? sheet->GetAttribute(u"pageno") : CString();
}

// IndexOfChild counts from 0; adding 1 keeps 0 free for "no row".
int32_t CGlyphElement::GetRowNo() {
  CPageElement* row = FindAncestor(kElementRow);
  if (row == nullptr || row->GetParent() == nullptr) {
    return 0;
  }
  // Only containers are parents.
  return static_cast<CElementContainer*>(row->GetParent())->IndexOfChild(row) + 1;
}

bool ArrangeLeafOnBaseline(CPageElement* element, ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode) {
  if (kind != kArrangeFlowed) {
    // The qualified call bypasses virtual dispatch. A plain element->Arrange would come back here
    // through CGlyphElement::Arrange and never end.
    return element->CPageElement::Arrange(kind, dx, dy, mode);
  }
  const RECT& b = element->GetRect(false);
  // dx and dy are target coordinates here, so the shift is their distance from the left bottom
  // corner: {300, 40, 330, 70} sent to (10, 100) shifts by -290 and +30. Widening first keeps the
  // subtraction from overflowing.
  const RECT placed = ShiftedRect(b, int64_t{dx} - b.left, int64_t{dy} - b.bottom);
  element->SetRect(placed.left, placed.top, placed.right, placed.bottom, false);
  return true;
}

int32_t ParseCharType(const CString& keyword) {
  for (const CharTypeName& type : kCharTypes) {
    if (keyword == type.keyword) {
      return type.code;
    }
  }
  return kCharPlain;
}

int32_t MapChar(const uint16_t* table, int32_t unit) {
  // The range test must precede the lookup, and a table needs 65536 entries because unit 0xFFFF is
  // read.
  if (table == nullptr || unit < 0 || unit > 0xFFFF || table[unit] == 0) {
    return unit;
  }
  return table[unit];
}

int32_t GetBoxSides(const CString& text) {
  int32_t sides = 0;
  for (const char16_t unit : text.view()) {
    // Or-ing lets a side occur twice: adding two "┣" would give 2, which is kSideTop.
    sides |= BoxSidesOf(unit);
  }
  return sides;
}

std::vector<CString> SplitAtBoxChars(const CString& text) {
  std::vector<CString> pieces;
  int start = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    // i > start prevents an empty first piece when the text begins with a position character.
    // "C┏A" is cut at 1 into "C" and "┏A".
    if (BoxSidesOf(text[i]) != 0 && i > start) {
      pieces.push_back(text.Mid(start, i - start));
      start = i;
    }
  }
  // The last piece; also the one empty piece of the empty text.
  pieces.push_back(text.Mid(start));
  return pieces;
}
