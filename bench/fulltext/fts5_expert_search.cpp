#include "bench/fulltext/fts5_expert_search.h"

#include <algorithm>
#include <cstdio>

#include "bench/fulltext/fts5_query.h"
#include "bench/fulltext/query_translator.h"
#include "bench/sqlite_exec.h"
#include "platform/utf.h"

namespace {

constexpr int kTrigram = 0;
constexpr int kGrams = 1;
constexpr int kSql = 2;
constexpr const char* kTables[] = {"tri", "grams"};

std::vector<std::u16string_view> Characters(std::u16string_view text) {
  std::vector<std::u16string_view> characters;
  for (size_t at = 0; at < text.size();) {
    const size_t units = orvi::IsHighSurrogateUnit(text[at]) && at + 1 < text.size() ? 2 : 1;
    characters.push_back(text.substr(at, units));
    at += units;
  }
  return characters;
}

// Every character and every pair of neighbours, one blank between each two tokens.
std::u16string Grams(std::u16string_view text) {
  const std::vector<std::u16string_view> characters = Characters(text);
  std::u16string grams;
  for (size_t i = 0; i < characters.size(); ++i) {
    if (i > 0) grams += u' ';
    grams += characters[i];
    if (i + 1 < characters.size()) (grams += u' ') += std::u16string(characters[i]) += characters[i + 1];
  }
  return grams;
}

std::string SqlLiteral(std::string_view text) {
  std::string literal = "'";
  for (char c : text) literal += c == '\'' ? std::string("''") : std::string(1, c);
  return literal + "'";
}

// A MATCH expression of one table, or an SQL select of rowids.
struct Part {
  int kind = kSql;
  std::string text;

  std::string Select() const {
    if (kind == kSql) return text;
    const std::string table = kTables[kind];
    return "SELECT rowid FROM " + table + " WHERE " + table + " MATCH " + SqlLiteral(text);
  }
};

class CExpertTranslator {
 public:
  using Node = Part;
  explicit CExpertTranslator(const CVariantFolding& folding) : m_folding(folding) {}

  std::optional<Part> Term(std::u16string_view term) const {
    const size_t distance = term.find_first_of(u"%*");
    if (distance == std::u16string_view::npos) return Phrase(m_folding.Fold(term));
    size_t end = distance + 1;
    while (end < term.size() && term[end] >= u'0' && term[end] <= u'9') ++end;
    const std::u16string_view digits = term.substr(distance + 1, end - distance - 1);
    if (term[distance] == u'%' && (digits.empty() || digits == u"1")) return std::nullopt;  // any character
    const std::u16string left = m_folding.Fold(term.substr(0, distance));
    const std::u16string right = m_folding.Fold(term.substr(end));
    if (Characters(left).size() < 3 || Characters(right).size() < 3 || right.find_first_of(u"%*") != right.npos) {
      return std::nullopt;
    }
    int limit = 100;
    if (!digits.empty()) {
      limit = 0;
      for (char16_t digit : digits) limit = std::min(limit * 10 + (digit - u'0'), 1000);
      limit = std::clamp(limit, 1, 100);
    }
    // NEAR counts the tokens between the phrases: a trigram phrase ends two tokens before its
    // last character, so N characters between are N + 2 tokens. NEAR takes either order: the
    // agreement check shows where that finds more.
    return Part{kTrigram, "NEAR(" + QuotedPhrase(orvi::Utf16ToUtf8(left)) + " " +
                              QuotedPhrase(orvi::Utf16ToUtf8(right)) + ", " + std::to_string(limit + 2) + ")"};
  }

  static Part Join(char16_t op, Part left, Part right) {
    if (left.kind == right.kind && left.kind != kSql) {
      return {left.kind, "(" + left.text + (op == u'+' ? " AND " : op == u'|' ? " OR " : " NOT ") + right.text + ")"};
    }
    const char* compound = op == u'+' ? " INTERSECT " : op == u'|' ? " UNION " : " EXCEPT ";
    return {kSql, "SELECT * FROM (" + left.Select() + ")" + compound + "SELECT * FROM (" + right.Select() + ")"};
  }

 private:
  static std::optional<Part> Phrase(const std::u16string& folded) {
    if (folded.find_first_of(u"%*") != folded.npos) return std::nullopt;
    const int kind = Characters(folded).size() >= 3 ? kTrigram : kGrams;
    return Part{kind, QuotedPhrase(orvi::Utf16ToUtf8(folded))};
  }

  const CVariantFolding& m_folding;
};

}  // namespace

CFts5ExpertSearch::~CFts5ExpertSearch() {
  for (auto& [query, statement] : m_statements) sqlite3_finalize(statement);
  sqlite3_close(m_db);
}

bool CFts5ExpertSearch::Build(const std::vector<std::u16string>& documents) {
  if (sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: cannot create %s\n", m_path.c_str());
    return false;
  }
  // Merging waits for the end (automerge off, crisismerge high), pages fill a 4 KiB page, and
  // the pending terms stay in a 256 MiB hash, so that the load writes few large segments.
  if (!bench::ExecuteSql(m_db,
                         "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-524288;"
                         "PRAGMA mmap_size=4294967296; PRAGMA temp_store=MEMORY;"
                         "CREATE VIRTUAL TABLE tri USING fts5(body, tokenize='trigram', detail=full, content='');"
                         "CREATE VIRTUAL TABLE grams USING fts5(body, tokenize='ascii', detail=none, content='')")) {
    return false;
  }
  for (const char* table : kTables) {
    const std::string t = table;
    const std::string config = "INSERT INTO " + t + "(" + t + ", rank) VALUES";
    if (!bench::ExecuteSql(m_db, (config + "('pgsz', 4050); " + config + "('automerge', 0); " + config +
                                  "('crisismerge', 64); " + config + "('hashsize', 268435456)")
                                     .c_str())) {
      return false;
    }
  }
  if (!bench::ExecuteSql(m_db, "BEGIN")) return false;
  sqlite3_stmt* inserts[2] = {};
  bool ok =
      sqlite3_prepare_v2(m_db, "INSERT INTO tri(rowid, body) VALUES(?1, ?2)", -1, &inserts[0], nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(m_db, "INSERT INTO grams(rowid, body) VALUES(?1, ?2)", -1, &inserts[1], nullptr) == SQLITE_OK;
  for (size_t i = 0; i < documents.size() && ok; ++i) {
    const std::u16string folded = m_folding.Fold(documents[i]);
    const std::string bodies[2] = {orvi::Utf16ToUtf8(folded), orvi::Utf16ToUtf8(Grams(folded))};
    for (int kind = 0; kind < 2 && ok; ++kind) {
      sqlite3_bind_int64(inserts[kind], 1, static_cast<sqlite3_int64>(i));
      sqlite3_bind_text(inserts[kind], 2, bodies[kind].data(), static_cast<int>(bodies[kind].size()), SQLITE_STATIC);
      ok = sqlite3_step(inserts[kind]) == SQLITE_DONE;
      sqlite3_reset(inserts[kind]);
    }
  }
  for (sqlite3_stmt* insert : inserts) sqlite3_finalize(insert);
  if (!ok) std::fprintf(stderr, "sqlite: insert: %s\n", sqlite3_errmsg(m_db));
  return ok && bench::ExecuteSql(m_db, "COMMIT") &&
         bench::ExecuteSql(m_db,
                           "INSERT INTO tri(tri) VALUES('optimize'); INSERT INTO grams(grams) VALUES('optimize')");
}

std::optional<std::string> CFts5ExpertSearch::ToSql(std::u16string_view query) const {
  CExpertTranslator translator(m_folding);
  const std::optional<Part> part = bench::TranslateQuery(query, translator, true);
  if (!part) return std::nullopt;
  return "SELECT * FROM (" + part->Select() + ") ORDER BY 1";
}

std::optional<std::vector<int32_t>> CFts5ExpertSearch::Search(std::u16string_view query) {
  auto found = m_statements.find(std::u16string(query));
  if (found == m_statements.end()) {
    const std::optional<std::string> sql = ToSql(query);
    sqlite3_stmt* statement = nullptr;
    if (!sql || sqlite3_prepare_v2(m_db, sql->c_str(), -1, &statement, nullptr) != SQLITE_OK) return std::nullopt;
    found = m_statements.emplace(std::u16string(query), statement).first;
  }
  sqlite3_stmt* statement = found->second;
  return bench::StepRowids(statement);
}

int64_t CFts5ExpertSearch::IndexBytes() const { return bench::DatabaseBytes(m_path); }
