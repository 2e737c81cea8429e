// The records the statistics handler sums its log rows into, and their XML forms.
//
//   keywords  "<keywords>" + "<item keyword='%s' number='%d' />" per keyword + "</keywords>",
//             largest number first; equal numbers keep the order in which their keywords
//             were first added
//   editors   "<stat>" + one item per (first, second) text pair + "</stat>", sorted by the
//             first text, then the second, both ignoring case; equal pairs keep their order
//
// Values are escaped for their place. One thread uses an object at a time.
#pragma once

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
  static constexpr std::array<std::u16string_view, 7> kActions = {
      u"編輯檢索", u"替換檢索", u"單條編輯", u"單條替換", u"修改", u"統一替換", u"TIME"};

 private:
  struct Record {
    CString first;
    CString second;
    std::array<int64_t, kActions.size()> sums{};
  };
  std::vector<Record> m_records;
  std::unordered_map<CString, size_t> m_index;  // by first + U+0000 + second
};
