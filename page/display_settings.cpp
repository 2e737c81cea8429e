/*
 * Keeps the colours, faces, cursors and punctuation tables that drawing asks for, and fills the
 * colours and faces from an XML settings file. Load stores the path only once the file has been
 * parsed; GetCjkbFont reads that file again on each call, so an edit to it shows without another
 * Load. Getters given a kind out of range fall back to a fixed entry instead of failing. Nothing
 * here is locked, so all calls belong on one thread.
 */
#include "page/display_settings.h"

#include <utility>

#include "common/color_text.h"
#include "common/number_text.h"
#include "common/xml_access.h"
#include "page/glyph_rasterizer.h"
#include "platform/gui/font_substitutions.h"

namespace {

constexpr char16_t kDefaultFace[] = u"宋体";

// The scheme item's attribute of each colour kind, in kind order.
constexpr const char16_t* kColorAttributes[CDisplaySettings::kColorCount] = {
    u"forground", u"bk",       u"frame",  u"select",    u"select_bk", u"match",    u"match_bk",
    u"title",     u"title_bk", u"zhuwen", u"zhuwen_bk", u"zhuhao",    u"zhuhao_bk"};

// The colours before any scheme was read: the first scheme of the program's context.xml.
constexpr std::array<COLORREF, CDisplaySettings::kColorCount> kBuiltInColors = {
    RGB(0x00, 0x00, 0x00), RGB(0xFF, 0xFF, 0xFF), RGB(0x80, 0x80, 0x80), RGB(0xFF, 0xFF, 0xFF), RGB(0x00, 0x00, 0x80),
    RGB(0xFF, 0x00, 0x00), RGB(0xFF, 0xFF, 0x00), RGB(0x00, 0x00, 0x00), RGB(0xFF, 0xFF, 0xFF), RGB(0x00, 0x00, 0xFF),
    RGB(0xFF, 0xFF, 0xFF), RGB(0x80, 0x00, 0x00), RGB(0xFF, 0xFF, 0xFF)};

// Cursor index of each kind 0..13; every other kind uses index 5.
constexpr int kCursorIndexOfKind[] = {0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 5, 6, 5, 7};

CDisplaySettings* g_instance = nullptr;

// A scheme colour: exactly three hexadecimal pairs, anything else black.
COLORREF SchemeColor(const CString& text) {
  // Length and digits are checked first, so TextToColor sees just well-formed text. "ff0000" gives
  // 0x000000FF, with red in the low byte; the five digits "ff000" give 0.
  if (text.GetLength() != 6) return 0;
  for (const char16_t c : text.str()) {
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'))) return 0;
  }
  return TextToColor(text);
}

// The face of attribute name of //config/layout; fallback when the node or the value is missing.
CString LayoutFace(CXmlDocument& doc, const char16_t* name, const char16_t* fallback) {
  const CString face = doc.SelectSingleNode(u"//config/layout").GetAttribute(name);
  return face.IsEmpty() ? CString(fallback) : face;
}

}  // namespace

CDisplaySettings* CDisplaySettings::GetInstance() {
  if (!g_instance) g_instance = new CDisplaySettings();
  return g_instance;
}

void CDisplaySettings::ReleaseInstance() {
  delete g_instance;
  g_instance = nullptr;
}

CDisplaySettings::CDisplaySettings() : m_colors(kBuiltInColors) {}

CDisplaySettings::~CDisplaySettings() = default;

int CDisplaySettings::SetPunctuationTable(int index, CPunctMap table) {
  if (index >= 0 && index < kTableCount) m_tables[static_cast<size_t>(index)] = std::move(table);
  return index;
}

const uint16_t* CDisplaySettings::GetPunctuationTable(int index) const {
  if (index < 0 || index >= kTableCount) return nullptr;
  return m_tables[static_cast<size_t>(index)].get();
}

COLORREF CDisplaySettings::GetColor(int kind) const {
  // As unsigned, -1 becomes 4294967295, so one comparison catches both ends of the range.
  const unsigned k = static_cast<unsigned>(kind);
  return m_colors[k < kColorCount ? k : 0];
}

HCURSOR CDisplaySettings::GetCursor(int kind) const {
  const unsigned k = static_cast<unsigned>(kind);
  // Kind 11 gives index 6, kind 12 index 5 and kind 13 index 7; 14 and -1 lie outside the table
  // and give 5. The index counts in the order Load stored, not in the order of the caller's array.
  return m_cursors[static_cast<size_t>(k < std::size(kCursorIndexOfKind) ? kCursorIndexOfKind[k] : 5)];
}

CString CDisplaySettings::GetCjkbFont() const {
  // Before a successful Load the path is empty, no document results and the supplementary face is
  // returned. The whole file is parsed on each call.
  const CXmlDocumentPtr doc = LoadXmlFile(m_settingsPath);
  return doc ? LayoutFace(*doc, u"cjkb_font", kSupplementaryFace) : CString(kSupplementaryFace);
}

POINT CDisplaySettings::GetGlyphInkBox(char16_t ch, const RECT& cell, bool vertical, const CString& face,
                                       int fontHeight) {
  if (!m_rasterizer) m_rasterizer = std::make_unique<CGlyphRasterizer>();
  return m_rasterizer->AlignGlyph(face.IsEmpty() ? m_fontName : face, ch, cell.left, cell.top, cell.right, cell.bottom,
                                  vertical, fontHeight);
}

int CDisplaySettings::Load(const CString& path, int codePage, const HCURSOR* cursors, int pageMarkBitmapId,
                           int /*reserved*/) {
  if (cursors) {
    // Index 2 takes the caller's cursors[3] and index 3 takes cursors[2]. A null array leaves the
    // handles of an earlier Load in place.
    m_cursors = {cursors[0], cursors[1], cursors[3], cursors[2], cursors[4], cursors[5], cursors[6], cursors[7]};
  }
  m_pageMarkBitmapId = pageMarkBitmapId;
  const CXmlDocumentPtr doc = LoadXmlFile(path);
  if (!doc) return 0;
  m_settingsPath = path;

  // Code page 950, for example, selects the list with lang='950'. Without a matching list the
  // colours and the picture mode keep their values, while the path and the text face are still
  // updated.
  const CXmlNode list =
      doc->SelectSingleNode(u"//combo/items[@id='1019' and @lang=$cp]", {{u"cp", IntToText(codePage)}});
  if (list) {
    // A missing "default" reads as 0 and so looks for normal='0'.
    const CString current = IntToText(GetXmlAttrInt(list, u"default"));
    CXmlNode item = list.SelectSingleNode(u"item[@normal=$d]", {{u"d", current}});
    if (!item) item = list.SelectSingleNode(u"item");  // the current scheme is gone: the first one
    if (item) {
      // All thirteen colours are replaced together: an attribute missing from the scheme turns its
      // colour black and does not keep the old one.
      for (int kind = 0; kind < kColorCount; ++kind) {
        m_colors[static_cast<size_t>(kind)] = SchemeColor(item.GetAttribute(kColorAttributes[kind]));
      }
      const int mode = GetXmlAttrInt(item, u"image");
      m_pictureColourMode = mode >= kBlackOnWhite && mode <= kSchemeColours ? mode : kBlackOnWhite;
    }
  }
  // Outside the scheme branch on purpose of order: the face does not depend on a scheme being
  // found.
  m_fontName = LayoutFace(*doc, u"font", kDefaultFace);
  return 1;
}
