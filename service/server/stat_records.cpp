#include "service/server/stat_records.h"

#include <algorithm>

#include "common/xml_escape.h"

void CKeywordStats::Add(const CString& keyword, int64_t number) {
  const auto [found, added] = m_index.try_emplace(keyword, m_records.size());
  if (added) m_records.push_back({keyword, number});
  else m_records[found->second].number += number;
}

CString CKeywordStats::ToXml() const {
  std::vector<const Record*> order;
  order.reserve(m_records.size());
  for (const Record& record : m_records) order.push_back(&record);
  std::stable_sort(order.begin(), order.end(), [](const Record* a, const Record* b) { return a->number > b->number; });
  CString xml = u"<keywords>";
  for (const Record* record : order) {
    xml.AppendFormat(u"<item keyword='%s' number='%d' />", EscapeXmlAttribute(record->keyword.view()),
                     record->number);
  }
  return xml + u"</keywords>";
}

CString EditorTimeText(int64_t seconds) {
  return FormatText(u"%d小時%d分%d秒", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

void CEditorStats::Add(const CString& first, const CString& second, std::u16string_view action, int64_t count) {
  const auto shown = std::find(kActions.begin(), kActions.end(), action);
  CString key = first + u'\0' + second;
  const auto [found, added] = m_index.try_emplace(std::move(key), m_records.size());
  if (added) m_records.push_back({first, second, {}});
  if (shown != kActions.end()) m_records[found->second].sums[static_cast<size_t>(shown - kActions.begin())] += count;
}

CString CEditorStats::ToXml(const std::function<int(const CString&)>& clientIdOf) const {
  std::vector<const Record*> order;
  order.reserve(m_records.size());
  for (const Record& record : m_records) order.push_back(&record);
  std::stable_sort(order.begin(), order.end(), [](const Record* a, const Record* b) {
    const int byFirst = a->first.CompareNoCase(b->first);
    return byFirst != 0 ? byFirst < 0 : a->second.CompareNoCase(b->second) < 0;
  });
  CString xml = u"<stat>";
  for (const Record* record : order) {
    const auto& sums = record->sums;
    // The third text of a record is always empty.
    xml.AppendFormat(u"<item client_id='%d'><Client>%s</Client><Under>%s</Under><User></User><Time>%s</Time>"
                     u"<ModifySearch>%d</ModifySearch><ReplaceSearch>%d</ReplaceSearch>"
                     u"<SingleModify>%d</SingleModify><SingleReplace>%d</SingleReplace>"
                     u"<Modify>%d</Modify><Replace>%d</Replace></item>",
                     clientIdOf(record->first), EscapeXmlText(record->first.view()),
                     EscapeXmlText(record->second.view()), EditorTimeText(sums[6]), sums[0], sums[1], sums[2],
                     sums[3], sums[4], sums[5]);
  }
  return xml + u"</stat>";
}
