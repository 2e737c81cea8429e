#include "bench/fulltext/fts5_expert_search.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "bench/fulltext/fts5_query.h"
#include "bench/fulltext/indexed_text.h"
#include "bench/fulltext/query_translator.h"
#include "bench/sqlite_exec.h"
#include "platform/utf.h"

// A query as the tables answer it: one table's MATCH (a leaf), or an operator over two plans
// whose sorted row lists are merged.
struct CExpertPlan {
  int table = -1;  // a leaf's table, into kTables; -1 for an operator
  std::string match;
  int distance = -1;  // 0 and more: the leaf is a NEAR of two phrases that must also come in this order,
                      // with at most this many characters between them
  char16_t op = 0;
  std::shared_ptr<CExpertPlan> left;
  std::shared_ptr<CExpertPlan> right;
  sqlite3_stmt* statement = nullptr;  // a leaf's, prepared at its first search

  ~CExpertPlan() { sqlite3_finalize(statement); }
};

namespace {

constexpr int kTrigram = 0;
constexpr int kGrams = 1;
constexpr int kNearGrams = 2;
constexpr const char* kTables[] = {"tri", "grams", "near_grams"};
constexpr int kMaxDistance = 100;  // the query language's, also for a distance without digits

using PlanPtr = std::shared_ptr<CExpertPlan>;

std::vector<std::u16string_view> Characters(std::u16string_view text) {
  std::vector<std::u16string_view> characters;
  for (size_t at = 0; at < text.size();) {
    const size_t units = orvi::IsHighSurrogateUnit(text[at]) && at + 1 < text.size() ? 2 : 1;
    characters.push_back(text.substr(at, units));
    at += units;
  }
  return characters;
}

// Every character and every pair of neighbours, one blank between each two tokens: character i
// is token 2i, the pair from it token 2i + 1.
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

PlanPtr Leaf(int table, std::string match, int distance = -1) {
  auto plan = std::make_shared<CExpertPlan>();
  plan->table = table;
  plan->match = std::move(match);
  plan->distance = distance;
  return plan;
}

class CExpertTranslator {
 public:
  using Node = PlanPtr;
  explicit CExpertTranslator(const CVariantFolding& folding) : m_folding(folding) {}

  std::optional<PlanPtr> Term(std::u16string_view term) const {
    const size_t distance = term.find_first_of(u"%*");
    if (distance == std::u16string_view::npos) return Phrase(m_folding.Fold(term));
    size_t end = distance + 1;
    while (end < term.size() && term[end] >= u'0' && term[end] <= u'9') ++end;
    const std::u16string_view digits = term.substr(distance + 1, end - distance - 1);
    if (term[distance] == u'%' && (digits.empty() || digits == u"1")) return std::nullopt;  // any character
    const std::u16string left = m_folding.Fold(term.substr(0, distance));
    const std::u16string right = m_folding.Fold(term.substr(end));
    if (left.empty() || right.empty() || right.find_first_of(u"%*") != right.npos) return std::nullopt;
    int limit = kMaxDistance;
    if (!digits.empty()) {
      limit = 0;
      for (char16_t digit : digits) limit = std::min(limit * 10 + (digit - u'0'), kMaxDistance + 1);
      limit = std::clamp(limit, 1, kMaxDistance);
    }
    // NEAR counts the tokens between the phrases, in either order. In the trigram table a phrase
    // ends two tokens before its last character, so N characters between are N + 2 tokens; in the
    // table of characters and pairs a phrase runs from its first character's token to its last's,
    // so they are 2N + 1 tokens. The order and the exact count are checked after (InOrder).
    if (Characters(left).size() >= 3 && Characters(right).size() >= 3) {
      return Leaf(kTrigram,
                  "NEAR(" + QuotedPhrase(orvi::Utf16ToUtf8(left)) + " " + QuotedPhrase(orvi::Utf16ToUtf8(right)) +
                      ", " + std::to_string(limit + 2) + ")",
                  limit);
    }
    return Leaf(kNearGrams,
                "NEAR(" + QuotedPhrase(orvi::Utf16ToUtf8(Grams(left))) + " " +
                    QuotedPhrase(orvi::Utf16ToUtf8(Grams(right))) + ", " + std::to_string(2 * limit + 1) + ")",
                limit);
  }

  static PlanPtr Join(char16_t op, PlanPtr left, PlanPtr right) {
    if (left->table == right->table && left->table >= 0 && left->distance < 0 && right->distance < 0) {
      return Leaf(left->table, "(" + left->match +
                                   (op == u'+'   ? " AND "
                                    : op == u'|' ? " OR "
                                                 : " NOT ") +
                                   right->match + ")");
    }
    auto plan = std::make_shared<CExpertPlan>();
    plan->op = op;
    plan->left = std::move(left);
    plan->right = std::move(right);
    return plan;
  }

 private:
  static std::optional<PlanPtr> Phrase(const std::u16string& folded) {
    if (folded.find_first_of(u"%*") != folded.npos) return std::nullopt;
    return Leaf(Characters(folded).size() >= 3 ? kTrigram : kGrams, QuotedPhrase(orvi::Utf16ToUtf8(folded)));
  }

  const CVariantFolding& m_folding;
};

// orvi_in_order(table, kind, distance): 1 when an instance of the row's phrase 1 begins after an
// instance of its phrase 0 ends, with at most distance characters between, else 0. kind is the
// table's (kTrigram or kNearGrams), which says how token offsets map to characters.
void InOrder(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int argc, sqlite3_value** argv) {
  if (argc != 2) return sqlite3_result_error(result, "orvi_in_order takes a table kind and a distance", -1);
  const bool trigram = sqlite3_value_int(argv[0]) == kTrigram;
  const int distance = sqlite3_value_int(argv[1]);
  const int sizes[2] = {api->xPhraseSize(fts, 0), api->xPhraseSize(fts, 1)};
  int count = 0;
  if (api->xInstCount(fts, &count) != SQLITE_OK) return sqlite3_result_error_code(result, SQLITE_ERROR);
  std::vector<int> leftLasts;
  std::vector<int> rightFirsts;
  for (int i = 0; i < count; ++i) {
    int phrase = 0;
    int column = 0;
    int offset = 0;
    if (api->xInst(fts, i, &phrase, &column, &offset) != SQLITE_OK)
      return sqlite3_result_error_code(result, SQLITE_ERROR);
    if (phrase == 0) leftLasts.push_back(trigram ? offset + sizes[0] + 1 : (offset + sizes[0] - 1) / 2);
    if (phrase == 1) rightFirsts.push_back(trigram ? offset : offset / 2);
  }
  std::sort(leftLasts.begin(), leftLasts.end());
  for (int first : rightFirsts) {
    // The nearest left part that ends before this right part begins.
    const auto after = std::lower_bound(leftLasts.begin(), leftLasts.end(), first);
    if (after != leftLasts.begin() && first - *std::prev(after) - 1 <= distance) return sqlite3_result_int(result, 1);
  }
  sqlite3_result_int(result, 0);
}

bool RegisterInOrder(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
    sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
  }
  sqlite3_finalize(statement);
  return api && api->xCreateFunction(api, "orvi_in_order", nullptr, &InOrder, nullptr) == SQLITE_OK;
}

// The sorted rows of a leaf; nullopt when SQLite refuses it.
std::optional<std::vector<int32_t>> LeafRows(sqlite3* db, CExpertPlan& leaf) {
  if (!leaf.statement) {
    const std::string table = kTables[leaf.table];
    const std::string sql = "SELECT rowid" +
                            (leaf.distance < 0 ? std::string()
                                               : ", orvi_in_order(" + table + ", " + std::to_string(leaf.table) + ", " +
                                                     std::to_string(leaf.distance) + ")") +
                            " FROM " + table + " WHERE " + table + " MATCH ?1 ORDER BY rowid";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &leaf.statement, nullptr) != SQLITE_OK) return std::nullopt;
    sqlite3_bind_text(leaf.statement, 1, leaf.match.data(), static_cast<int>(leaf.match.size()), SQLITE_STATIC);
  }
  if (leaf.distance < 0) return bench::StepRowids(leaf.statement);
  std::vector<int32_t> rows;
  int step;
  while ((step = sqlite3_step(leaf.statement)) == SQLITE_ROW) {
    if (sqlite3_column_int(leaf.statement, 1))
      rows.push_back(static_cast<int32_t>(sqlite3_column_int64(leaf.statement, 0)));
  }
  sqlite3_reset(leaf.statement);
  if (step != SQLITE_DONE) return std::nullopt;
  return rows;
}

std::optional<std::vector<int32_t>> PlanRows(sqlite3* db, CExpertPlan& plan) {
  if (plan.table >= 0) return LeafRows(db, plan);
  const std::optional<std::vector<int32_t>> left = PlanRows(db, *plan.left);
  const std::optional<std::vector<int32_t>> right = left ? PlanRows(db, *plan.right) : std::nullopt;
  if (!right) return std::nullopt;
  std::vector<int32_t> rows;
  auto out = std::back_inserter(rows);
  if (plan.op == u'+') std::set_intersection(left->begin(), left->end(), right->begin(), right->end(), out);
  if (plan.op == u'|') std::set_union(left->begin(), left->end(), right->begin(), right->end(), out);
  if (plan.op == u'-') std::set_difference(left->begin(), left->end(), right->begin(), right->end(), out);
  return rows;
}

}  // namespace

CFts5ExpertSearch::CFts5ExpertSearch(std::string path) : m_path(std::move(path)) {}

CFts5ExpertSearch::~CFts5ExpertSearch() {
  m_plans.clear();  // their statements before the connection
  sqlite3_close(m_db);
}

bool CFts5ExpertSearch::Build(const std::vector<std::u16string>& documents) {
  if (sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: cannot create %s\n", m_path.c_str());
    return false;
  }
  // Merging waits for the end (automerge off, crisismerge high), pages fill a 4 KiB page, and
  // the pending terms stay in a 256 MiB hash, so that the load writes few large segments.
  if (!bench::ExecuteSql(
          m_db,
          "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
          "PRAGMA cache_size=-524288; PRAGMA mmap_size=4294967296; PRAGMA temp_store=MEMORY;"
          "CREATE VIRTUAL TABLE tri USING fts5(body, tokenize='trigram', detail=full, content='');"
          "CREATE VIRTUAL TABLE grams USING fts5(body, tokenize='ascii', detail=none, content='');"
          "CREATE VIRTUAL TABLE near_grams USING fts5(body, tokenize='ascii', detail=full, content='')") ||
      !RegisterInOrder(m_db)) {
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
  sqlite3_stmt* inserts[3] = {};
  bool ok = true;
  for (int kind = 0; kind < 3 && ok; ++kind) {
    const std::string sql = std::string("INSERT INTO ") + kTables[kind] + "(rowid, body) VALUES(?1, ?2)";
    ok = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &inserts[kind], nullptr) == SQLITE_OK;
  }
  CIndexedText indexed;
  for (size_t i = 0; i < documents.size() && ok; ++i) {
    const std::u16string folded = m_folding.Fold(indexed.Of(documents[i]));
    const std::string text = orvi::Utf16ToUtf8(folded);
    const std::string grams = orvi::Utf16ToUtf8(Grams(folded));
    const std::string* bodies[3] = {&text, &grams, &grams};
    for (int kind = 0; kind < 3 && ok; ++kind) {
      sqlite3_bind_int64(inserts[kind], 1, static_cast<sqlite3_int64>(i));
      sqlite3_bind_text(inserts[kind], 2, bodies[kind]->data(), static_cast<int>(bodies[kind]->size()), SQLITE_STATIC);
      ok = sqlite3_step(inserts[kind]) == SQLITE_DONE;
      sqlite3_reset(inserts[kind]);
    }
  }
  for (sqlite3_stmt* insert : inserts) sqlite3_finalize(insert);
  if (!ok) std::fprintf(stderr, "sqlite: insert: %s\n", sqlite3_errmsg(m_db));
  return ok && bench::ExecuteSql(m_db, "COMMIT") &&
         bench::ExecuteSql(m_db,
                           "INSERT INTO tri(tri) VALUES('optimize'); INSERT INTO grams(grams) VALUES('optimize');"
                           "INSERT INTO near_grams(near_grams) VALUES('optimize')");
}

std::optional<std::vector<int32_t>> CFts5ExpertSearch::Search(std::u16string_view query) {
  auto found = m_plans.find(std::u16string(query));
  if (found == m_plans.end()) {
    CExpertTranslator translator(m_folding);
    const std::optional<PlanPtr> plan = bench::TranslateQuery(query, translator, true);
    if (!plan) return std::nullopt;
    found = m_plans.emplace(std::u16string(query), *plan).first;
  }
  return PlanRows(m_db, *found->second);
}

int64_t CFts5ExpertSearch::IndexBytes() const { return bench::DatabaseBytes(m_path); }
