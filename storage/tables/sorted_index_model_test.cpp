// The three sorted kinds (sort over a text and over a 32-bit column) against a std::map of the
// live rows and SQLite's NOCASE order, under seeded random inserts, deletes, cell updates,
// flushes and reopens.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>

#include "storage/tables/hash_key_bucket.h"
#include "storage/tables/key_compare.h"
#include "storage/tables/sqlite_oracle_for_tests.h"
#include "storage/tables/table_fixture_for_tests.h"

namespace {

using orvi::test::Items;
using orvi::test::SqliteOracle;
using orvi::test::TableSchema;

struct Row {
  CString s;  // SORT
  int32_t k;  // KEYSORT
  CString h;  // HASHSORT
  int32_t n;  // SORT over a 32-bit column
};

// Applies each change to the table, to m_model and to SQLite under the same row number, then
// compares their answers. A change that skips one of the three shows up as a disagreement.
class SortedIndexModel : public orvi::test::WithTableStore {
 protected:
  // Column numbers, in the order SetUp declares the columns; Update also draws its case from them.
  enum { kSort = 0, kKeySort = 1, kHashSort = 2, kNumberSort = 3 };

  void SetUp() override {
    WithTableStore::SetUp();
    CreateAndOpen(TableSchema({{u"s", u"WSTRING", u"indextype='SORT'"},
                               {u"k", u"DWORD", u"indextype='KEYSORT'"},
                               {u"h", u"WSTRING", u"indextype='HASHSORT'"},
                               {u"n", u"DWORD", u"indextype='SORT'"}}));
    m_db.Run("CREATE TABLE t (r INTEGER PRIMARY KEY, s TEXT, k INTEGER, h TEXT, n INTEGER)");
  }

  // Short texts over letters of both cases and the characters around them; BMP only.
  CString RandomText() {
    // '_', '[' and '`' lie between 'Z' and 'a', so folding to upper or to lower case orders them
    // differently against letters. The fullwidth A (U+FF21) is one that NOCASE, which folds ASCII
    // only, leaves alone.
    static const char16_t kAlphabet[] = u"aAbB_[`{\u4E00\uFF21";
    CString text;
    // Zero to two characters, so empty texts and duplicates come up often.
    for (int n = static_cast<int>(m_random() % 3); n > 0; --n) {
      // The - 1 leaves out the literal's terminating null.
      text += kAlphabet[m_random() % (std::size(kAlphabet) - 1)];
    }
    return text;
  }
  // From -20 to 19: few enough keys that many rows share one.
  int32_t RandomKey() { return static_cast<int32_t>(m_random() % 40) - 20; }
  // Small numbers of both signs and the ends of the range, where signed and unsigned orders part.
  int32_t RandomNumber() {
    static const int32_t kEnds[] = {INT32_MIN, INT32_MIN + 1, -1, INT32_MAX - 1, INT32_MAX};
    return m_random() % 4 == 0 ? kEnds[m_random() % std::size(kEnds)] : RandomKey();
  }
  // Needs a live row, since an empty model would make the remainder divide by zero; the test
  // inserts whenever the model is empty.
  int32_t RandomLiveRow() {
    auto it = m_model.begin();
    std::advance(it, static_cast<long>(m_random() % m_model.size()));
    return it->first;
  }

  void Insert() {
    // Braces evaluate their initialisers left to right, so the random draws come in a fixed order.
    const Row row{RandomText(), RandomKey(), RandomText(), RandomNumber()};
    const int32_t number =
        AddRow({CVariant::Bstr(row.s), CVariant::I4(row.k), CVariant::Bstr(row.h), CVariant::I4(row.n)});
    // A failed ASSERT leaves only this helper, so the test loop checks for it after each
    // operation.
    ASSERT_GE(number, 0);
    m_model[number] = row;
    m_db.Run("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5)", {number, row.s, row.k, row.h, row.n});
  }
  void Update() {
    const int32_t number = RandomLiveRow();
    // A reference into the model: the new value is stored there before the table is asked to take
    // it.
    Row& row = m_model[number];
    switch (m_random() % 4) {
      case kSort:
        row.s = RandomText();
        ASSERT_EQ(m_table->SetValue(number, kSort, CVariant::Bstr(row.s)), 1);
        break;
      case kKeySort:
        row.k = RandomKey();
        ASSERT_EQ(m_table->SetValue(number, kKeySort, CVariant::I4(row.k)), 1);
        break;
      case kHashSort:
        row.h = RandomText();
        ASSERT_EQ(m_table->SetValue(number, kHashSort, CVariant::Bstr(row.h)), 1);
        break;
      default: row.n = RandomNumber(); ASSERT_EQ(m_table->SetValue(number, kNumberSort, CVariant::I4(row.n)), 1);
    }
    // Writes all four values, so one statement serves whichever cell changed.
    m_db.Run("UPDATE t SET s = ?2, k = ?3, h = ?4, n = ?5 WHERE r = ?1", {number, row.s, row.k, row.h, row.n});
  }
  void Delete() {
    const int32_t number = RandomLiveRow();
    ASSERT_EQ(m_table->DeleteRecord(number), 1);
    m_model.erase(number);
    m_db.Run("DELETE FROM t WHERE r = ?1", {number});
  }

  // Every kind answers as the model does.
  void ExpectAgreement() {
    CIntArray sorted;
    ASSERT_EQ(m_table->GetIndex(kSort)->GetSortedRows(&sorted), 1);
    // The r in the ordering demands that rows of equal text come in row-number order.
    ASSERT_EQ(Items(sorted), m_db.Column("SELECT r FROM t ORDER BY s COLLATE NOCASE, r"));
    const CString text = RandomText();
    EXPECT_EQ(Items(m_table->SearchColumn(kSort, CVariant::Bstr(text))),
              m_db.Column("SELECT r FROM t WHERE s = ?1 COLLATE NOCASE ORDER BY r", {text}));
    // Hash-sort: equal ignoring case and in the same bucket, letter case counting there.
    std::vector<int32_t> hashed;
    // Worked out from the model because SQLite knows no buckets: "a" finds "A" only if both hashes
    // leave the same remainder. The map runs in row-number order, so the list needs no sorting.
    for (const auto& [number, row] : m_model) {
      if (CompareKeys(CVariant::Bstr(row.h), CVariant::Bstr(text)) == 0 &&
          HashTextSquares(row.h) % HASH_SORT_BUCKETS == HashTextSquares(text) % HASH_SORT_BUCKETS) {
        hashed.push_back(number);
      }
    }
    EXPECT_EQ(Items(m_table->SearchColumn(kHashSort, CVariant::Bstr(text))), hashed);
    const int32_t lower = RandomKey();
    const int32_t upper = RandomKey();
    // The bounds are drawn independently, so lower may be at or above upper, as with 5 and -3;
    // both sides must then give no rows.
    EXPECT_EQ(Items(m_table->GetIndex(kKeySort)->SearchRange(RangeOperator::kAtLeast, CVariant::I4(lower),
                                                             RangeOperator::kLess, CVariant::I4(upper))),
              m_db.Column("SELECT r FROM t WHERE k >= ?1 AND k < ?2 ORDER BY k, r", {lower, upper}));
    EXPECT_EQ(Items(m_table->SearchColumn(kKeySort, CVariant::I4(lower))),
              m_db.Column("SELECT r FROM t WHERE k = ?1 ORDER BY r", {lower}));
    ASSERT_EQ(m_table->GetIndex(kNumberSort)->GetSortedRows(&sorted), 1);
    // Signed order: INT32_MIN first and -1 before 0, where an unsigned comparison would put -1
    // last.
    ASSERT_EQ(Items(sorted), m_db.Column("SELECT r FROM t ORDER BY n, r"));
    // A VT_UI4 key finds the rows of its 32 bits taken as signed.
    const int32_t number = RandomNumber();
    const std::vector<int32_t> equal = m_db.Column("SELECT r FROM t WHERE n = ?1 ORDER BY r", {number});
    EXPECT_EQ(Items(m_table->SearchColumn(kNumberSort, CVariant::I4(number))), equal);
    // For -1 the key is 4294967295 and must find the same rows.
    EXPECT_EQ(Items(m_table->SearchColumn(kNumberSort, CVariant::UI4(static_cast<uint32_t>(number)))), equal);
  }

  // The fixed seed repeats the same run, so a reported step can be reached again. Adding or moving
  // a draw changes everything after it.
  std::mt19937 m_random{23};
  std::map<int32_t, Row> m_model;
  SqliteOracle m_db;
};

TEST_F(SortedIndexModel, AgreesThroughInsertDeleteUpdateFlushAndReopen) {
  for (int step = 0; step < 700; ++step) {
    // Of 20 outcomes 9 insert, 4 delete, 5 update, one flushes and one flushes and reopens, so the
    // table tends to grow.
    const uint32_t op = m_random() % 20;
    if (m_model.empty() || op < 9) {
      Insert();
    } else if (op < 13) {
      Delete();
    } else if (op < 18) {
      Update();
    } else if (op == 18) {
      FlushAndCheck();
    } else {
      // The model and SQLite keep every change across the reopen, so the table's changes are
      // flushed first.
      FlushAndCheck();
      Reopen();
    }
    if (HasFatalFailure()) return;
    ExpectAgreement();
    // Catches the EXPECT failures too and stops at the first step that disagrees, before later
    // steps bury it.
    if (HasFailure()) {
      ADD_FAILURE() << "at step " << step;
      return;
    }
  }
  FlushAndCheck();
}

}  // namespace
