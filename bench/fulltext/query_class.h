// The classes of queries fulltext_bench reports its ratios by.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The classes in the order they are reported.
const std::vector<std::string>& QueryClasses();

// The class of a query by its form: "variant" for one with a variant option, "fuzzy" (not
// reported) for another option, then "distance" ("%" or "*"), "not", "or", "and"
// (the first operator found in that order), then for a single term "punctuation" when it holds a
// character of the CJK or full-width punctuation blocks, else "one character", "two" or "three
// and more". Pure.
std::string QueryClass(std::u16string_view query);
