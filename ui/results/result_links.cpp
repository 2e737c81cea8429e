/*
 * Turns a raw href into a verb and an argument and hands the argument to one method of a
 * CResultLinkTarget. Paging arguments travel on as text: whoever receives one passes it to
 * NavigateResultStart with the current start and gets the new start back, so no paging state lives
 * here. The ticked DOIs stay in the caller's vector, and adding, removing and looking up share one
 * comparison, so they agree on which entries are equal.
 */
#include "ui/results/result_links.h"

#include <algorithm>

#include "common/text_split.h"

namespace {

// Nine digits reach at most 999999999, which a 32-bit int holds; a tenth could overflow it.
constexpr int kMaxNumberDigits = 9;

// The decimal number at text[pos] (an optional sign, then digits); 0 when there is none. Long
// digit runs stop short of overflow.
int ReadNumber(const CString& text, int pos, int* end) {
  int sign = 1;
  if (pos < text.GetLength() && (text[pos] == u'-' || text[pos] == u'+')) {
    if (text[pos] == u'-') sign = -1;
    ++pos;
  }
  int value = 0;
  int digits = 0;
  while (pos < text.GetLength() && text[pos] >= u'0' && text[pos] <= u'9') {
    if (digits < kMaxNumberDigits) value = value * 10 + (text[pos] - u'0');
    ++digits;
    ++pos;
  }
  // Digits past the ninth are still walked over, so end lies behind the whole run. Without a digit
  // it is -1, which makes ReadBracketNumbers leave the page at 0.
  if (end) *end = digits > 0 ? pos : -1;
  return sign * value;
}

// "LAST[" total "]" and "GOTO[" total "," page "]" read as sscanf would: what cannot be read
// stays 0.
void ReadBracketNumbers(const CString& argument, int* total, int* page) {
  *total = 0;
  if (page) *page = 0;
  if (argument.GetLength() < 5 || argument[4] != u'[') return;
  int end = -1;
  *total = ReadNumber(argument, 5, &end);
  if (!page || end < 0 || end >= argument.GetLength() || argument[end] != u',') return;
  *page = ReadNumber(argument, end + 1, nullptr);
}

int LastPageStart(int total) {
  // An exact multiple steps back a full page: 40 gives 30, while 41 gives 40. A total of 0 gives
  // -10, which the max lifts to 0.
  const int start = total % kResultPageSize != 0 ? total - total % kResultPageSize : total - kResultPageSize;
  return std::max(start, 0);
}

bool SameDoi(const CString& a, const CString& b) { return a.GetLength() == b.GetLength() && a.CompareNoCase(b) == 0; }

}  // namespace

std::optional<CResultLink> ParseResultLink(const CString& href) {
  CString text = href;
  text.MakeUpper();
  CResultLink link;
  if (!SplitAtFirst(text, u"://", &link.verb, &link.argument)) return std::nullopt;
  if (link.argument.EndsWith(u"/")) link.argument = link.argument.Left(link.argument.GetLength() - 1);
  return link;
}

int NavigateResultStart(const CString& argument, int start) {
  if (argument == u"FIRST") return 0;
  if (argument == u"PREV") return std::max(start - kResultPageSize, 0);
  if (argument == u"NEXT") return start + kResultPageSize;
  const CString head = argument.Left(4);
  int total = 0;
  if (head == u"LAST") {
    ReadBracketNumbers(argument, &total, nullptr);
    return LastPageStart(total);
  }
  if (head == u"GOTO") {
    int page = 0;
    ReadBracketNumbers(argument, &total, &page);
    const int chosen = std::max(page * kResultPageSize - kResultPageSize, 0);
    // A page behind the end falls back to the last one: for "GOTO[25,9]" chosen is 80, not below
    // 25, so the result is 20.
    return chosen < total ? chosen : LastPageStart(total);
  }
  return start;
}

void AddSelectedDoi(std::vector<CString>& selected, const CString& doi) {
  if (!IsSelectedDoi(selected, doi)) selected.push_back(doi);
}

void RemoveSelectedDoi(std::vector<CString>& selected, const CString& doi) {
  const auto it = std::find_if(selected.begin(), selected.end(), [&](const CString& s) { return SameDoi(s, doi); });
  if (it != selected.end()) selected.erase(it);
}

bool IsSelectedDoi(const std::vector<CString>& selected, const CString& doi) {
  return std::any_of(selected.begin(), selected.end(), [&](const CString& s) { return SameDoi(s, doi); });
}

bool DispatchResultLink(const CString& href, CResultLinkTarget& target) {
  const std::optional<CResultLink> link = ParseResultLink(href);
  if (!link) return false;
  if (link->verb == u"ORVI" || link->verb == u"GET_TOC") {
    target.LocateDocument(link->argument);
  } else if (link->verb == u"NAVIGATE") {
    target.NavigateResults(link->argument);
  } else if (link->verb == u"SELECT") {
    target.AddSelectedDoi(link->argument);
  } else if (link->verb == u"DSELECT") {
    target.RemoveSelectedDoi(link->argument);
  } else {
    return false;
  }
  return true;
}
