// Full-text searches of the store checked against SQLite's instr() over the same chapter texts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "service/library/book_search_columns.h"
#include "service/library/library_fixture_for_tests.h"

namespace {

using orvi::test::DocumentMarkup;
using orvi::test::TestBook;
using orvi::test::TestChapter;

// The chapters in an SQLite table (id, text), asked with instr().
class InstrOracle {
 public:
  InstrOracle() {
    EXPECT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK);
    Run("CREATE TABLE chapters (id INTEGER PRIMARY KEY, text TEXT NOT NULL)");
  }
  ~InstrOracle() { sqlite3_close(m_db); }
  InstrOracle(const InstrOracle&) = delete;
  InstrOracle& operator=(const InstrOracle&) = delete;

  void Add(int id, const CString& text) {
    sqlite3_stmt* statement = Prepare("INSERT INTO chapters VALUES (?1, ?2)");
    sqlite3_bind_int(statement, 1, id);
    const std::string utf8 = text.ToUtf8();
    sqlite3_bind_text(statement, 2, utf8.c_str(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
  }

  // The ids of the chapters holding every one of the phrases, ascending, each with the number of
  // (non-overlapping) occurrences of the first phrase.
  CIdValueList Find(const std::vector<CString>& phrases) {
    std::string sql = "SELECT id, (length(text) - length(replace(text, ?1, ''))) / length(?1) FROM chapters WHERE 1";
    for (size_t i = 0; i < phrases.size(); ++i) sql += " AND instr(text, ?" + std::to_string(i + 1) + ") > 0";
    sql += " ORDER BY id";
    sqlite3_stmt* statement = Prepare(sql.c_str());
    std::vector<std::string> texts;
    for (const CString& phrase : phrases) texts.push_back(phrase.ToUtf8());
    for (size_t i = 0; i < texts.size(); ++i) {
      sqlite3_bind_text(statement, static_cast<int>(i + 1), texts[i].c_str(), static_cast<int>(texts[i].size()),
                        SQLITE_STATIC);
    }
    CIdValueList found;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      found.emplace_back(sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1));
    }
    sqlite3_finalize(statement);
    return found;
  }

 private:
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
    return statement;
  }
  void Run(const char* sql) { EXPECT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), SQLITE_OK); }

  sqlite3* m_db = nullptr;
};

// True when no character of the phrase repeats, so that its occurrences cannot overlap.
bool HasDistinctCharacters(const CString& phrase) {
  const std::u16string text(phrase.view());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.find(text[i], i + 1) != std::u16string::npos) return false;
  }
  return true;
}

class LibrarySearchOracleTest : public orvi::test::WithLocalLibrary {};

TEST_F(LibrarySearchOracleTest, PhraseAndAndQueriesAgreeWithInstr) {
  CScopedLock hold(&CBookStore::GetLock());
  // Forty chapters of random text over eight characters, in eight books of two databases.
  const std::u16string alphabet = u"天地玄黃宇宙洪荒";
  std::mt19937 random(20261218);
  const auto character = [&] { return alphabet[random() % alphabet.size()]; };
  UseDatabases({1, 2});
  InstrOracle oracle;
  for (int book = 0; book < 8; ++book) {
    const int databaseNumber = book < 4 ? 1 : 2;
    TestBook added{FormatText(u"B%d", book), u"經部/易類", FormatText(u"書%d", book)};
    std::vector<CString> texts;
    for (int chapter = 0; chapter < 5; ++chapter) {
      std::u16string text;
      const size_t length = 5 + random() % 60;
      for (size_t i = 0; i < length; ++i) text += character();
      texts.emplace_back(text);
      added.chapters.push_back(TestChapter{FormatText(u"c%d", chapter), DocumentMarkup(CString(text))});
    }
    const std::vector<int> ids = AddTestBook(databaseNumber, added).chapterIds;
    ASSERT_EQ(ids.size(), texts.size());
    for (size_t i = 0; i < ids.size(); ++i) oracle.Add(ids[i], texts[i]);
  }

  // Every single character, then random phrases of two to four characters, alone and two by two.
  std::vector<std::vector<CString>> queries;
  for (const char16_t one : alphabet) queries.push_back({CString(std::u16string(1, one))});
  const auto phrase = [&](size_t length) {
    std::u16string text;
    for (size_t i = 0; i < length; ++i) text += character();
    return CString(text);
  };
  for (int i = 0; i < 24; ++i) queries.push_back({phrase(2 + i % 3)});
  for (int i = 0; i < 16; ++i) queries.push_back({phrase(1 + i % 2), phrase(2 + i % 3)});

  int matched = 0;
  for (const std::vector<CString>& terms : queries) {
    CString query = terms[0];
    for (size_t i = 1; i < terms.size(); ++i) query += u"+" + terms[i];
    SCOPED_TRACE(testing::Message() << query);
    const CIdValueList expected = oracle.Find(terms);
    matched += expected.empty() ? 0 : 1;
    EXPECT_EQ(Library().SearchContentIndex(query), TakeFirstOfPairs(expected));
    const CIdValueList hits = Library().SearchAllDatabasesHits(kContentTableName, kIndexColumn, query);
    EXPECT_EQ(TakeFirstOfPairs(hits), TakeFirstOfPairs(expected));
    if (terms.size() == 1 && HasDistinctCharacters(terms[0])) {
      EXPECT_EQ(hits, expected);
    }
  }
  // The queries are not all empty ones.
  EXPECT_GT(matched, static_cast<int>(queries.size()) / 2);
}

}  // namespace
