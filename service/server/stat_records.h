// The records the statistics handler sums its log rows into, and their XML forms
// (docs/formats/log_database.md).
//
//   keywords  "<keywords>" + "<item keyword='%s' number='%d' />" per keyword + "</keywords>",
//             largest number first; equal numbers keep the order in which their keywords
//             were first added
//   editors   "<stat>" + one item per (first, second) text pair + "</stat>"
//   access    "<stat>" + one item per (subsidiary, day) of searches, or per (paper, edition
//             name, edition) of papers + "</stat>"
// Items of "<stat>" are sorted by their texts in turn, each compared ignoring case; equal
// texts keep the order in which they were first added. Values are escaped for their place.
// One thread uses an object at a time.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/cstring.h"

// Keyword counts: a keyword is its exact text (case counts).
class CKeywordStats {
 public:
  // Adds number to the keyword's record, making the record when there is none.
  void Add(const CString& keyword, int64_t number);
  // The XML form (above).
  CString ToXml() const;

 private:
  struct Record {
    CString keyword;
    int64_t number;
  };
  std::vector<Record> m_records;
  std::unordered_map<CString, size_t> m_index;
};

// Records of sums found by their texts (exact, case counts), kept in the order made.
template <size_t kTexts, size_t kSums>
class CTextKeyedSums {
 public:
  struct Record {
    std::array<CString, kTexts> texts;
    std::array<int64_t, kSums> sums{};
    std::array<bool, kSums> seen{};  // true for the sums that something was added to
  };

  // Adds count to sum number index of the record of texts, made when there is none.
  void Add(const std::array<CString, kTexts>& texts, size_t index, int64_t count) {
    CString key;
    for (const CString& text : texts) key += text + u'\0';
    const auto [found, added] = m_index.try_emplace(std::move(key), m_records.size());
    if (added) m_records.push_back({texts, {}, {}});
    if (index >= kSums) return;
    Record& record = m_records[found->second];
    record.sums[index] += count;
    record.seen[index] = true;
  }
  // The records sorted as "<stat>" items are (above).
  std::vector<const Record*> Sorted() const {
    std::vector<const Record*> order;
    order.reserve(m_records.size());
    for (const Record& record : m_records) order.push_back(&record);
    std::stable_sort(order.begin(), order.end(), [](const Record* a, const Record* b) {
      for (size_t i = 0; i < kTexts; ++i) {
        const int compared = a->texts[i].CompareNoCase(b->texts[i]);
        if (compared != 0) return compared < 0;
      }
      return false;
    });
    return order;
  }

 private:
  std::vector<Record> m_records;
  std::unordered_map<CString, size_t> m_index;  // by the texts, each followed by U+0000
};

// "%d小時%d分%d秒" of a count of seconds.
CString EditorTimeText(int64_t seconds);

// Editor activity: per (first, second) text pair the sums of the counts of the actions that
// are shown; the counts of any other action count nowhere.
class CEditorStats {
 public:
  // Adds count to the pair's sum of action, making the pair's record when there is none.
  void Add(const CString& first, const CString& second, std::u16string_view action, int64_t count);
  // The XML form (above). Each item's client id is clientIdOf(first text).
  CString ToXml(const std::function<int(const CString&)>& clientIdOf) const;

  // The actions shown, in the order of their elements; "TIME" counts seconds.
  static constexpr std::array<std::u16string_view, 7> kActions = {u"編輯檢索", u"替換檢索", u"單條編輯", u"單條替換",
                                                                  u"修改",     u"統一替換", u"TIME"};

 private:
  CTextKeyedSums<2, kActions.size()> m_records;
};

// Access counts of one client. Searches: per (subsidiary, day text) the sums of the search
// kinds and of the access actions; rows of any other module count nowhere. Papers: per
// (paper, edition name, edition) the sum of the counts.
class CAccessStats {
 public:
  explicit CAccessStats(const CString& clientName) : m_clientName(clientName) {}
  void AddSearch(const CString& subsidiary, const CString& day, std::u16string_view module, int64_t count);
  void AddPaper(const CString& paper, const CString& editionName, const CString& edition, int64_t count);
  CString SearchesXml() const;
  CString PapersXml() const;

  // The search kinds (a "SearchType" row each, when it occurred), then the actions with an
  // element of their own, in column order.
  static constexpr std::array<std::u16string_view, 12> kModules = {u"主題檢索",
                                                                   u"檢索歷史",
                                                                   u"基本檢索",
                                                                   u"基本檢索--二次檢索",
                                                                   u"進階檢索",
                                                                   u"瀏覽索引",
                                                                   u"進階檢索--二次檢索",
                                                                   u"詳細資訊",
                                                                   u"全版影像",
                                                                   u"列印",
                                                                   u"下載",
                                                                   u"E-mail"};
  static constexpr size_t kSearchKinds = 7;

 private:
  CString m_clientName;
  CTextKeyedSums<2, kModules.size()> m_searches;
  CTextKeyedSums<3, 1> m_papers;
};
