/*
 * Generates a repeatable book catalogue and the classification scheme behind it. The constructor
 * first lays out the classes depth first, numbering them as it goes, then draws the rows, each
 * filed under one of those classes. The order of both lists matters afterwards: SchemeXml derives
 * its nesting from the class order, and MissingKey searches the rows by ascending key. Text is
 * stored in UTF-16 and UTF-8 side by side, so that no conversion is left for later.
 */
#include "bench/tables/book_data.h"

#include <algorithm>
#include <cstdio>

#include "common/xml_escape.h"
#include "platform/utf.h"

namespace {

struct Division {
  const char16_t* name;
  std::vector<const char16_t*> classes;
};

// The four divisions of the classical catalogue with their classes; every class holds the
// same six sub-classes, 4 + 44 + 264 classes in all.
const std::vector<Division>& Divisions() {
  static const std::vector<Division> divisions = {
      {u"經部",
       {u"易類", u"書類", u"詩類", u"禮類", u"春秋類", u"孝經類", u"五經總義類", u"四書類", u"樂類", u"小學類"}},
      {u"史部",
       {u"正史類", u"編年類", u"紀事本末類", u"別史類", u"雜史類", u"詔令奏議類", u"傳記類", u"史鈔類", u"載記類",
        u"時令類", u"地理類", u"職官類", u"政書類", u"目錄類", u"史評類"}},
      {u"子部",
       {u"儒家類", u"兵家類", u"法家類", u"農家類", u"醫家類", u"天文算法類", u"術數類", u"藝術類", u"譜錄類",
        u"雜家類", u"類書類", u"小說家類", u"釋家類", u"道家類"}},
      {u"集部", {u"楚辭類", u"別集類", u"總集類", u"詩文評類", u"詞曲類"}},
  };
  return divisions;
}

constexpr const char16_t* kSubClasses[] = {u"總義之屬", u"傳說之屬", u"考證之屬",
                                           u"圖譜之屬", u"輯佚之屬", u"雜著之屬"};

// Characters of titles.
constexpr std::u16string_view kTitleCharacters =
    u"周易尚書毛詩禮記春秋左傳公羊穀梁論語孟子爾雅說文史記漢書後三國志晉宋南齊梁陳魏北隋唐五代"
    u"遼金元明清通鑑綱目紀事本末集注疏義正考異補遺校勘錄編類纂要略新舊文獻典故會稽山水經注"
    u"太平御覽廣記藝術天下郡國利病輿地紀勝方言釋名玉篇廣韻集韻字林詩話詞品樂府古今全上下卷";

// No row gets this key itself: the first row's is 1 to 3 higher.
constexpr int32_t kFirstKey = 100000;
constexpr int32_t kFirstYear = 618;
constexpr int32_t kYears = 1294;  // 618 to 1911

}  // namespace

std::u16string CBookData::DoiOf(int32_t key) {
  char text[32];
  // Key 100001 is 0x186A1 and gives "10.5281/PMWT.000186A1", 21 characters that fit the buffer
  // with their terminator.
  std::snprintf(text, sizeof text, "10.5281/PMWT.%08X", static_cast<unsigned>(key));
  return orvi::Utf8ToUtf16(text);
}

CBookData::CBookData(int count, uint32_t seed) {
  // add raises the id before using it, so the first division gets 2, the 312 classes end at 313
  // and the unclassified class gets 314.
  int32_t id = 1;  // the root's
  auto add = [this, &id](int depth, std::u16string path) {
    m_classes.push_back({++id, depth, path, orvi::Utf16ToUtf8(path)});
  };
  for (const Division& division : Divisions()) {
    add(1, division.name);
    for (const char16_t* name : division.classes) {
      const std::u16string path = std::u16string(division.name) + u"/" + name;
      add(2, path);
      for (const char16_t* sub : kSubClasses) add(3, path + u"/" + sub);
    }
  }
  m_classes.push_back({++id, 1, u"", ""});  // the unclassified class, filed by the empty path
  // The bound leaves out the last entry, the unclassified class, which MakeRow picks by its
  // position instead. Slot 0 stays empty.
  for (size_t c = 0; c + 1 < m_classes.size(); ++c) m_classesAtDepth[m_classes[c].depth].push_back(static_cast<int>(c));

  CSeededRandom random(seed);
  m_rows.reserve(static_cast<size_t>(count));
  int32_t key = kFirstKey;
  for (int i = 0; i < count; ++i) {
    // Steps of 1 to 3 keep the keys unique and ascending, and leave gaps between them.
    key += 1 + static_cast<int32_t>(random.Below(3));
    // Each row has a seed of its own, so the number of draws inside MakeRow doesn't shift the rows
    // after it.
    m_rows.push_back(MakeRow(key, random.Next()));
  }
}

// The draws are taken in a fixed order (year, kind, class, title length, characters); moving or
// adding one changes the rows that a seed gives.
BookRow CBookData::MakeRow(int32_t key, uint32_t seed) const {
  CSeededRandom random(seed);
  BookRow row;
  row.key = key;
  row.doi = DoiOf(key);
  row.doiUtf8 = orvi::Utf16ToUtf8(row.doi);
  row.year = kFirstYear + static_cast<int32_t>(random.Below(kYears));
  // Most books sit in a sub-class, some in a class, a few have none; the first classes of
  // each list are the fuller ones, as in a real catalogue.
  const uint32_t kind = random.Below(100);
  // 0 to 4 means no class, 5 to 14 a class and 15 to 99 a sub-class: 5, 10 and 85 in a hundred.
  const int depth = kind < 5 ? 0 : kind < 15 ? 2 : 3;
  if (depth == 0) {
    row.classIndex = static_cast<int>(m_classes.size()) - 1;
  } else {
    const std::vector<int>& candidates = m_classesAtDepth[depth];
    // u is below 1, so the index stays inside the list. Squaring favours its start: among 264
    // sub-classes u = 0.5 gives 66, so half the draws land in the first quarter.
    const double u = random.Below(1u << 20) / static_cast<double>(1u << 20);
    row.classIndex = candidates[static_cast<size_t>(u * u * static_cast<double>(candidates.size()))];
  }
  const int length = 4 + static_cast<int>(random.Below(16));
  for (int c = 0; c < length; ++c) row.title += kTitleCharacters[random.Below(kTitleCharacters.size())];
  row.titleUtf8 = orvi::Utf16ToUtf8(row.title);
  return row;
}

BookRow CBookData::ExtraRow(int index) const {
  // Index 0 gives the last key + 1, index 1 the last key + 3. Key and seed depend on the index
  // alone, so rows can be asked for in any order.
  const int32_t last = m_rows.empty() ? kFirstKey : m_rows.back().key;
  return MakeRow(last + 1 + 2 * index, 0x5EED0000u + static_cast<uint32_t>(index));
}

int32_t CBookData::MissingKey(uint32_t random) const {
  // Starts just above a row's key and walks up past taken ones: with keys 100001, 100002 and
  // 100004, starting from the first row gives 100003. Only the keys of Rows() are avoided.
  int32_t key = m_rows.empty() ? kFirstKey : m_rows[random % m_rows.size()].key + 1;
  auto isKey = [this](int32_t k) {
    const auto found =
        std::lower_bound(m_rows.begin(), m_rows.end(), k, [](const BookRow& row, int32_t k) { return row.key < k; });
    return found != m_rows.end() && found->key == k;
  };
  while (isKey(key)) ++key;
  return key;
}

std::u16string CBookData::SchemeXml() const {
  std::u16string xml = u"<classify unclassify='" + orvi::Utf8ToUtf16(std::to_string(Unclassified().id)) + u"'>";
  auto open = [&xml](std::u16string_view name, int32_t id, bool children) {
    xml += u"<item name='" + EscapeXmlAttribute(name).str() + u"' ID='" + orvi::Utf8ToUtf16(std::to_string(id)) +
           (children ? u"'  >\r\n" : u"'  />\r\n");
  };
  open(kBookSchemeRoot, 1, true);
  // The classes are in depth-first order: close an item when the next class is not below it.
  for (size_t c = 0; c < m_classes.size(); ++c) {
    const BookClass& item = m_classes[c];
    // The last class and the one before the unclassified class count as followed by depth 1, which
    // closes what is open below the root.
    const int nextDepth = c + 1 < m_classes.size() && !m_classes[c + 1].path.empty() ? m_classes[c + 1].depth : 1;
    const std::u16string_view path = item.path;
    // A division has no "/", so rfind gives npos, and npos + 1 wraps to 0: the whole path is the
    // name.
    const std::u16string_view name = path.empty() ? kBookUnclassified : path.substr(path.rfind(u'/') + 1);
    open(name, item.id, nextDepth > item.depth);
    // From a sub-class (3) to the next class (2) one item is closed, to the next division (1) two.
    // An item without children closed itself in open.
    for (int depth = item.depth; depth > nextDepth; --depth) xml += u"</item>";
  }
  xml += u"</item></classify>";
  return xml;
}

std::vector<int> ShuffledOrder(int count, uint32_t seed) {
  std::vector<int> order(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
  CSeededRandom random(seed);
  // Swaps each place, from the end down, with one at or before it, so an element may stay put. A
  // count of 0 or 1 makes no swap.
  for (int i = count - 1; i > 0; --i) std::swap(order[static_cast<size_t>(i)], order[random.Below(i + 1)]);
  return order;
}
