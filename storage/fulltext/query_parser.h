// The query parser: from a full-text query text to its expression tree, the tree's
// query-expression XML, and the test for the punctuation-free marker.
//
// Grammar: and ("+" or a blank), or ("|") and not ("-") have one precedence and group from
// the left (A|B+C is (A or B) and C); a not may open an expression but not follow another
// operator (A+-B fails, A+(-B) parses); an option applies to the operand just before it.
// A query whose tree would be more than kMaxQueryNesting levels deep, or whose parentheses
// nest deeper, does not parse, so no pass over a tree recurses without bound; nor does one of
// more than kMaxQueryCharacters characters, whose tree (a node for each) would outgrow the
// caches and take time and memory out of proportion to any text sought.
#pragma once

#include <memory>
#include <string_view>

#include "common/status_codes.h"
#include "platform/cstring.h"
#include "storage/fulltext/punctuation_mode.h"
#include "storage/fulltext/query_expr.h"

constexpr int kMaxQueryNesting = 200;
// Characters and any-characters of all the query's terms together; a request holds no more.
constexpr int kMaxQueryCharacters = 10000;

// Why a query text gave no tree: status::kBadParameter with the reason for the user; status::kOk
// with no message when it parsed.
struct CQueryParseFailure {
  int status = status::kOk;
  CString message;
};

// The tree of the query text in the term mode, or null when the text does not parse (every
// partial tree is then deleted). With a term source the tree is bound to it (Bind,
// SetParent, Prepare) and the term source must outlive the tree; without one the tree can
// only give its XML and texts. The caller owns the tree. With failure, *failure then says why
// there is no tree (or that there is one). Any thread, one tree per thread.
std::unique_ptr<CQueryExpr> ParseQuery(std::u16string_view text, CTermSource* termSource, PunctuationMode mode,
                                       CQueryParseFailure* failure = nullptr);

// The query-expression XML of the unbound tree of the text parsed in mode kKeep, or
// "<Expr />" when the text is empty or does not parse. Any thread.
CString QueryToExprXml(std::u16string_view text);

// True when the text holds the marker "≮np=1≯" exactly; callers then search the index built
// without punctuation and parse in mode kDrop. Any thread.
bool IsNoPunctuationQuery(std::u16string_view text);
