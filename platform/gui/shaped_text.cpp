#include "platform/gui/shaped_text.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHashFunctions>
#include <QRawFont>
#include <QTextLayout>
#include <QTextLine>
#include <QTextOption>
#include <unordered_map>

namespace {

// Texts kept before the cache starts afresh (a page of a few thousand characters at a few zooms
// fits many times over).
constexpr size_t kMaxTexts = 50000;

struct FontHash {
  size_t operator()(const QFont& font) const { return qHash(font); }
};
// Transparent, so that a text is looked up as a view and copied only when it is new.
struct TextHash {
  using is_transparent = void;
  size_t operator()(QStringView text) const { return qHash(text); }
};
struct TextEqual {
  using is_transparent = void;
  bool operator()(QStringView a, QStringView b) const { return a == b; }
};

using CTextCache = std::unordered_map<QString, CShapedText, TextHash, TextEqual>;

struct CShapeCache {
  std::unordered_map<QFont, CTextCache, FontHash> fonts;
  size_t count = 0;
  QFont lastFont;
  CTextCache* lastTexts = nullptr;  // fonts[lastFont]

  void Clear() {
    fonts.clear();
    count = 0;
    lastTexts = nullptr;
    lastFont = QFont();
  }
};

CShapedText Shape(const QFont& font, const QString& text) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTextDirection(Qt::LeftToRight);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setPosition(QPointF(0, 0));
  layout.endLayout();
  const QFontMetrics metrics(font);
  CShapedText shaped;
  const QList<QGlyphRun> runs = layout.glyphRuns();
  shaped.runs.assign(runs.begin(), runs.end());
  QRectF ink;
  for (const QGlyphRun& run : runs) {
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
      ink |= run.rawFont().boundingRect(glyphs[i]).translated(positions[i]);
    }
  }
  // The layout puts the baseline at the line's ascent, which a fallback face can raise; the
  // text is drawn with its baseline at the font's own ascent.
  shaped.offset = metrics.ascent() - (line.isValid() ? line.ascent() : 0);
  shaped.advance = metrics.horizontalAdvance(text);
  shaped.ink = ink.translated(0, shaped.offset).toAlignedRect();
  shaped.ascent = metrics.ascent();
  shaped.height = metrics.ascent() + metrics.descent();
  return shaped;
}

}  // namespace

const CShapedText& ShapeText(const QFont& font, QStringView text) {
  thread_local CShapeCache cache;
  // Kept glyph runs hold font engines, which must go before the application's fonts do.
  [[maybe_unused]] static const bool dropAtExit = [] {
    qAddPostRoutine([] { cache.Clear(); });
    return true;
  }();
  if (cache.count >= kMaxTexts) cache.Clear();
  // Copies of a font share its data, so the font of the call before is found by a pointer
  // comparison.
  if (cache.lastTexts == nullptr || !(font == cache.lastFont)) {
    cache.lastTexts = &cache.fonts[font];
    cache.lastFont = font;
  }
  CTextCache& texts = *cache.lastTexts;
  const auto found = texts.find(text);
  if (found != texts.end()) return found->second;
  ++cache.count;
  const QString key = text.toString();
  return texts.emplace(key, Shape(font, key)).first->second;
}
