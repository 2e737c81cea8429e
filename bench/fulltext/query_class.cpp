/*
 * Sorts a query into a reporting class by searching for characters, without parsing it. The first
 * matching test wins, so a+b|c is "or" although it also holds a plus.
 */
#include "bench/fulltext/query_class.h"

#include "platform/utf.h"

const std::vector<std::string>& QueryClasses() {
  static const std::vector<std::string> classes = {
      "one character", "two", "three and more", "punctuation", "and", "or", "not", "distance", "variant"};
  return classes;
}

std::string QueryClass(std::u16string_view query) {
  // Matches any one of the given units, so either a plus or a blank makes "and".
  const auto holds = [&](std::u16string_view units) { return query.find_first_of(units) != query.npos; };
  if (query.find(u"variant=") != query.npos) return "variant";
  if (holds(u"\u226E\u226F")) return "fuzzy";
  if (holds(u"%*")) return "distance";
  if (holds(u"-")) return "not";
  if (holds(u"|")) return "or";
  if (holds(u"+ ")) return "and";
  for (char16_t unit : query) {
    if ((unit >= 0x3000 && unit <= 0x303F) || (unit >= 0xFF00 && unit <= 0xFF65)) return "punctuation";
  }
  size_t characters = 0;
  for (char16_t unit : query) characters += !orvi::IsLowSurrogateUnit(unit);
  return characters == 1 ? "one character" : characters == 2 ? "two" : "three and more";
}
