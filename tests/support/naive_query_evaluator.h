// A brute-force answer to "which documents match this full-text query", written from the query
// language's definition alone, for comparing the index with. It parses the query text itself and
// tries every start position of every document; nothing is shared with the engine's parser or
// expression tree.
//
// What it evaluates (term mode 0, punctuation is an ordinary character): terms, "%" any character,
// distances "%N"/"*N" (the right part begins after the left part ends, with at most N characters
// between, nearest right match first), and "+"/blank, "|", "-", unary "-", parentheses, with the
// language's one precedence grouping from the left. Options: "field=tag[,type]" with types 1-4,
// "variant=mask" (through the lookup given), "np", unknown names and values that do not scan are
// taken as the language takes them, and "fuzzy=k" from the definition of errors alone (missing,
// extra and replaced characters and swapped neighbours, each one error; at most (n - 1) / 2 on a
// segment of n characters, none on more than 64; inside one document), every stretch's errors
// counted by brute force. Everything else ("version" over documents that hold "orvi.versions"
// markup, other field types, a backslash, nesting deeper than 200 parentheses) is reported as
// kCannotEvaluate.
//
// Documents are UTF-16 text with optional simple markup: "<name ...>", "</name>", "<name/>". CR,
// LF and TAB carry no character; a surrogate pair is one character; a "<" with no ">" skips
// itself and the next unit. A field option needs its tag's elements paired and not nested in
// each other in every document, else the query cannot be evaluated.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::test {

enum class NaiveOutcome {
  kMatched,         // documents holds the answer (possibly empty)
  kUnparsable,      // the language refuses the query text; the index finds nothing
  kCannotEvaluate,  // the query uses something this evaluator does not handle
};

struct NaiveAnswer {
  NaiveOutcome outcome = NaiveOutcome::kMatched;
  std::vector<int32_t> documents;  // ascending document numbers, for kMatched only
  std::string reason;              // what was refused or not handled, for the other outcomes
};

class CNaiveQueryEvaluator {
 public:
  // The code followed by the variants that may stand for it under the mask (the contract of
  // CCharVariantMap::GetVariants). Without a lookup a character matches only itself.
  using VariantLookup = std::function<std::vector<int>(int code, int mask)>;

  // Reads the documents (numbered from 0 in order); keeps its own copy of what it needs.
  explicit CNaiveQueryEvaluator(const std::vector<std::u16string>& documents, VariantLookup variants = nullptr);

  // The documents that match query (read up to its first NUL unit). Never fails: what it cannot
  // do is an outcome. Const and without shared state: any number of threads may call it.
  NaiveAnswer Evaluate(std::u16string_view query) const;

  int32_t DocumentCount() const { return static_cast<int32_t>(m_documentStarts.size()) - 1; }

 private:
  struct Element {
    int32_t document;
    int32_t tag;    // index into m_tagNames
    int32_t first;  // offset of its first character in its document
    int32_t last;   // offset of its last character
  };
  friend class CNaiveEvaluation;

  void ReadDocument(std::u16string_view text, int32_t document);
  int32_t TagIndex(const std::u16string& name);

  std::vector<int32_t> m_codes;           // the characters of all documents, one after another
  std::vector<int64_t> m_documentStarts;  // where each document begins in m_codes, then the end
  std::vector<std::u16string> m_tagNames;
  std::vector<bool> m_irregularTags;  // by tag: unpaired, self-closing or nested in itself somewhere
  std::vector<Element> m_elements;    // in document order; empty elements are left out
  VariantLookup m_variants;
};

}  // namespace orvi::test
