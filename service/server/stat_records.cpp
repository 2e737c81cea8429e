/*
 * Sums log rows into records and writes them as XML. Keyword counts are kept in a vector with a
 * map from keyword to position; editor and access counts go through CTextKeyedSums, whose sum
 * positions come from looking up the action or module name in a fixed list. The ToXml methods read
 * the sums back by position, so the order of kActions and kModules and the element order in the
 * format strings must change together.
 */
#include "service/server/stat_records.h"

#include "common/xml_escape.h"

namespace {

// The index of name in names; names.size() when it is not there.
template <size_t kCount>
size_t IndexOf(const std::array<std::u16string_view, kCount>& names, std::u16string_view name) {
  return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// For element content only; the keyword attribute needs EscapeXmlAttribute.
CString Text(const CString& text) { return EscapeXmlText(text.view()); }

}  // namespace

void CKeywordStats::Add(const CString& keyword, int64_t number) {
  // The map holds positions, not pointers, because push_back may move the records. For a new
  // keyword the size before the push is the position it is about to get.
  const auto [found, added] = m_index.try_emplace(keyword, m_records.size());
  if (added) m_records.push_back({keyword, number});
  else m_records[found->second].number += number;
}

CString CKeywordStats::ToXml() const {
  std::vector<const Record*> order;
  order.reserve(m_records.size());
  for (const Record& record : m_records) order.push_back(&record);
  // Pointers are sorted so that m_records keeps its order and m_index stays right; the stable sort
  // leaves equal numbers in first-added order.
  std::stable_sort(order.begin(), order.end(), [](const Record* a, const Record* b) { return a->number > b->number; });
  CString xml = u"<keywords>";
  for (const Record* record : order) {
    xml.AppendFormat(u"<item keyword='%s' number='%d' />", EscapeXmlAttribute(record->keyword.view()), record->number);
  }
  return xml + u"</keywords>";
}

CString EditorTimeText(int64_t seconds) {
  // 3725 seconds give 3725 / 3600 = 1, 125 / 60 = 2 and 3725 % 60 = 5, so "1小時2分5秒". Hours are not
  // carried into days: 90000 seconds show 25 hours.
  return FormatText(u"%d小時%d分%d秒", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

void CEditorStats::Add(const CString& first, const CString& second, std::u16string_view action, int64_t count) {
  // An action that is not shown gets index 7, one past the sums. The record is still made, so a
  // pair with only such actions appears as an item of zeros.
  m_records.Add({first, second}, IndexOf(kActions, action), count);
}

CString CEditorStats::ToXml(const std::function<int(const CString&)>& clientIdOf) const {
  CString xml = u"<stat>";
  for (const auto* record : m_records.Sorted()) {
    const auto& sums = record->sums;
    // The third text of a record is always empty.
    xml.AppendFormat(
        u"<item client_id='%d'><Client>%s</Client><Under>%s</Under><User></User><Time>%s</Time>"
        u"<ModifySearch>%d</ModifySearch><ReplaceSearch>%d</ReplaceSearch>"
        u"<SingleModify>%d</SingleModify><SingleReplace>%d</SingleReplace>"
        u"<Modify>%d</Modify><Replace>%d</Replace></item>",
        clientIdOf(record->texts[0]), Text(record->texts[0]), Text(record->texts[1]), EditorTimeText(sums[6]), sums[0],
        sums[1], sums[2], sums[3], sums[4], sums[5]);
  }
  return xml + u"</stat>";
}

void CAccessStats::AddSearch(const CString& subsidiary, const CString& day, std::u16string_view module, int64_t count) {
  const size_t index = IndexOf(kModules, module);
  // Unlike the editor sums, an unknown module is dropped before Add, so it cannot create an item
  // by itself.
  if (index < kModules.size()) m_searches.Add({subsidiary, day}, index, count);
}

void CAccessStats::AddPaper(const CString& paper, const CString& editionName, const CString& edition, int64_t count) {
  m_papers.Add({paper, editionName, edition}, 0, count);
}

CString CAccessStats::SearchesXml() const {
  CString xml = u"<stat>";
  for (const auto* record : m_searches.Sorted()) {
    xml.AppendFormat(u"<item><Client>%s</Client><Under>%s</Under><Time>%s</Time><SearchType>", Text(m_clientName),
                     Text(record->texts[0]), Text(record->texts[1]));
    for (size_t i = 0; i < kSearchKinds; ++i) {
      // Tests seen and not the sum, so a kind that was added with a count of 0 still gets its row.
      if (!record->seen[i]) continue;
      xml.AppendFormat(u"<row><field>%s</field><field type='Value'>%d</field></row>", kModules[i], record->sums[i]);
    }
    const auto& sums = record->sums;
    // Positions 7 to 11 are the modules after the kSearchKinds search kinds; their elements are
    // written even when nothing was counted.
    xml.AppendFormat(
        u"</SearchType><Abstract>%d</Abstract><Image>%d</Image><Print>%d</Print>"
        u"<Download>%d</Download><Email>%d</Email></item>",
        sums[7], sums[8], sums[9], sums[10], sums[11]);
  }
  return xml + u"</stat>";
}

CString CAccessStats::PapersXml() const {
  CString xml = u"<stat>";
  for (const auto* record : m_papers.Sorted()) {
    xml.AppendFormat(
        u"<item><BaoKan>%s</BaoKan><BanMing>%s</BanMing><BanCi>%s</BanCi><ItemNumber>%d</ItemNumber>"
        u"</item>",
        Text(record->texts[0]), Text(record->texts[1]), Text(record->texts[2]), record->sums[0]);
  }
  return xml + u"</stat>";
}
