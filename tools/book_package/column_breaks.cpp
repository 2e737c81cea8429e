#include "tools/book_package/column_breaks.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <tuple>

#include "platform/utf.h"

namespace {

// Marks that may not begin a column, horizontal and vertical forms.
constexpr std::u16string_view kClosingMarks =
    u"，。、；：？！．｡,.;:?!…‥）)》」』’”〉】〕〗〙］｝"
    u"\uFE10\uFE11\uFE12\uFE13\uFE14\uFE15\uFE16\uFE36\uFE38\uFE3A\uFE3C\uFE3E\uFE40\uFE42\uFE44\uFE48";
// Marks that may not end a column.
constexpr std::u16string_view kOpeningMarks =
    u"（(《「『‘“〈【〔〖〘［｛\uFE35\uFE37\uFE39\uFE3B\uFE3D\uFE3F\uFE41\uFE43\uFE47";

bool IsOneOf(std::u16string_view marks, char16_t unit) { return marks.find(unit) != std::u16string_view::npos; }

// A way to break the text up to some character: the breaks against the rule, the columns and
// the sum of the squared column lengths, compared in that order.
using CCost = std::tuple<int64_t, int64_t, int64_t>;

}  // namespace

bool IsClosingMark(char16_t unit) { return IsOneOf(kClosingMarks, unit); }

std::vector<std::u16string_view> BreakIntoColumns(std::u16string_view text, int cells) {
  // starts[k]: the offset of character k; the last entry is the text's length.
  std::vector<size_t> starts;
  for (size_t at = 0; at < text.size();) {
    starts.push_back(at);
    at += orvi::IsHighSurrogateUnit(text[at]) && at + 1 < text.size() ? 2 : 1;
  }
  const size_t count = starts.size();
  starts.push_back(text.size());
  const auto breakBreaksRule = [&](size_t k) {
    return IsClosingMark(text[starts[k]]) || IsOneOf(kOpeningMarks, text[starts[k - 1]]);
  };

  // best[k]: the cheapest columns of the first k characters; from[k]: where the last begins.
  constexpr int64_t kUnreached = std::numeric_limits<int64_t>::max();
  std::vector<CCost> best(count + 1, {kUnreached, 0, 0});
  std::vector<size_t> from(count + 1, 0);
  best[0] = {0, 0, 0};
  const size_t width = static_cast<size_t>(std::max(cells, 1));
  for (size_t k = 1; k <= count; ++k) {
    // The shortest last column first: on a tie the earlier columns stay the fuller.
    for (size_t length = 1; length <= width && length <= k; ++length) {
      const size_t j = k - length;
      const auto [against, columns, squares] = best[j];
      const CCost cost{against + (j > 0 && breakBreaksRule(j) ? 1 : 0), columns + 1,
                       squares + static_cast<int64_t>(length * length)};
      if (cost < best[k]) {
        best[k] = cost;
        from[k] = j;
      }
    }
  }
  std::vector<std::u16string_view> columns;
  for (size_t k = count; k > 0; k = from[k]) {
    columns.push_back(text.substr(starts[from[k]], starts[k] - starts[from[k]]));
  }
  std::reverse(columns.begin(), columns.end());
  return columns;
}
