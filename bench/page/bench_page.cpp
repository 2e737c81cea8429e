/*
 * Generates one fixed page of vertical text as XML, together with the segments and hits that
 * describe the same text. MakeBenchPage walks the columns from right to left, draws each character
 * from one CTextSource and writes it to both the XML and the current segment. A running position
 * ties them together: offsets and hits count the cells written before them. Nothing is random, so
 * each call gives the same page.
 */
#include "bench/page/bench_page.h"

#include <string>
#include <vector>

namespace {

constexpr int kColumns = 40;
constexpr int kCellsPerColumn = 60;
constexpr int kNoteCells = 12;  // the note segment closing every eighth column
constexpr int kColumnWidth = 23;
constexpr int kPageWidth = 1000;
constexpr int kPageHeight = 1400;
constexpr int kBlockLeft = 40;
constexpr int kBlockTop = 60;
// 40 + 40 * 23 = 960, so the columns fill the block exactly.
constexpr int kBlockRight = kBlockLeft + kColumns * kColumnWidth;
constexpr int kBlockBottom = 1340;
constexpr int kNoteTop = 1100;
constexpr int kMatchColumn = 2;  // holds a "match" run and the first hit
constexpr int kNoteMarkColumn = 4;

constexpr char16_t kText[] =
    u"天地玄黃宇宙洪荒日月盈昃辰宿列張寒來暑往秋收冬藏閏餘成歲律呂調陽雲騰致雨露結為霜金生麗水玉出崑岡"
    u"劍號巨闕珠稱夜光果珍李柰菜重芥薑海鹹河淡鱗潛羽翔龍師火帝鳥官人皇始制文字乃服衣裳推位讓國有虞陶唐"
    u"弔民伐罪周發殷湯坐朝問道垂拱平章愛育黎首臣伏戎羌遐邇壹體率賓歸王";

// Digits are ASCII, so widening each char gives the right UTF-16 unit.
std::u16string Number(int value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string Rect(int left, int top, int right, int bottom) {
  return Number(left) + u"," + Number(top) + u"," + Number(right) + u"," + Number(bottom);
}

// The running text: ideographs with a comma after every seventh and a full stop after every
// thirteenth character.
class CTextSource {
 public:
  char16_t Next() {
    ++m_count;
    // Tested before the comma, so the 91st character, a multiple of both, is a full stop.
    if (m_count % 13 == 0) return u'。';
    if (m_count % 7 == 0) return u'，';
    const char16_t ch = kText[m_ideograph];
    // The size less one leaves out the terminating null, so the text wraps without emitting it.
    // Punctuation does not advance the index.
    m_ideograph = (m_ideograph + 1) % (sizeof kText / sizeof kText[0] - 1);
    return ch;
  }

 private:
  int m_count = 0;
  size_t m_ideograph = 0;
};

}  // namespace

CBenchPage MakeBenchPage() {
  CBenchPage page;
  page.width = kPageWidth;
  // Integer division adds 46, giving 1446, while the XML states 1400.
  page.height = kPageHeight + kPageHeight / 30;
  CTextSource source;
  int position = 0;
  std::u16string& xml = page.xml;
  xml = u"<page width=\"" + Number(kPageWidth) + u"\" height=\"" + Number(kPageHeight) + u"\" no=\"1\">";
  xml += u"<block type=\"vtext\" no=\"1\" pos=\"" + Rect(kBlockLeft, kBlockTop, kBlockRight, kBlockBottom) + u"\">";
  for (int column = 0; column < kColumns; ++column) {
    // Column 0 spans 937 to 960 and column 39 spans 40 to 63.
    const int right = kBlockRight - column * kColumnWidth;
    const int left = right - kColumnWidth;
    const bool withNote = column % 8 == 7;
    xml += u"<row no=\"" + Number(column + 1) + u"\" pos=\"" + Rect(left, kBlockTop, right, kBlockBottom) + u"\">";
    struct Part {
      bool body;
      int cells;
      int top;
      int bottom;
    };
    // Either way the cells add up to 60: one body part, or 48 body cells and 12 note cells.
    std::vector<Part> parts{{true, withNote ? kCellsPerColumn - kNoteCells : kCellsPerColumn, kBlockTop,
                             withNote ? kNoteTop : kBlockBottom}};
    if (withNote) parts.push_back({false, kNoteCells, kNoteTop, kBlockBottom});
    for (const Part& part : parts) {
      CBenchSegment segment{{}, left + 1, part.top, right - 1, part.bottom};
      xml += std::u16string(u"<segment type=\"") + (part.body ? u"B" : u"N") + u"\" pos=\"" +
             Rect(segment.left, segment.top, segment.right, segment.bottom) + u"\"" +
             (part.body ? u"" : u" mode=\"compact\"") + u"><__offset value=\"" + Number(position) + u"\"/>";
      for (int cell = 0; cell < part.cells; ++cell) {
        const bool matchRun = column == kMatchColumn && part.body && cell >= 10 && cell < 14;
        if (matchRun && cell == 10) xml += u"<match>";
        const char16_t ch = source.Next();
        xml += ch;
        segment.text += ch;
        if (matchRun && cell == 13) xml += u"</match>";
        // This extra character enters only the XML; it is not counted in position or segment text.
        if (column == kNoteMarkColumn && cell == 20) xml += u"<note>注</note>";
      }
      xml += u"</segment>";
      // Column 2 starts at position 120, so this hit starts at 150, after the match run at 130 to
      // 133.
      if (column == kMatchColumn && part.body) page.hits.push_back({1, position + 30, 3});
      // The last column has two parts, so this adds two hits, at 2345 and 2393.
      if (column == kColumns - 1) page.hits.push_back({2, position + 5, 6});
      // Advanced only after the offset and hits have used the part's starting position.
      position += part.cells;
      page.characters += part.cells;
      page.segments.push_back(std::move(segment));
    }
    xml += u"</row>";
  }
  xml += u"</block><line pos=\"" + Rect(20, 20, kPageWidth - 20, kPageHeight - 20) + u"\" width=\"2\"/></page>";
  return page;
}
