// The rows of tables_bench: a seeded book catalogue (key, DOI, year, class, title) and the
// classification scheme its classes come from. Both engines get the same rows, each text in
// the form the engine takes (UTF-16 for the table, UTF-8 for SQLite), made before any timing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One class of the scheme. path is the text a row holds: the names below the root joined
// with "/", empty for the unclassified class.
struct BookClass {
  int32_t id = 0;
  int depth = 0;  // 1 for the classes right below the root
  std::u16string path;
  std::string pathUtf8;
};

struct BookRow {
  int32_t key = 0;  // unique, ascending with the row's place in CBookData::rows
  std::u16string doi;
  std::string doiUtf8;
  int32_t year = 0;
  int classIndex = 0;  // into CBookData::classes
  std::u16string title;
  std::string titleUtf8;
};

class CBookData {
 public:
  // count rows from seed; the same arguments always give the same rows.
  CBookData(int count, uint32_t seed);

  const std::vector<BookRow>& Rows() const { return m_rows; }
  const std::vector<BookClass>& Classes() const { return m_classes; }
  // The class the scheme files rows without a class under (its path is empty).
  const BookClass& Unclassified() const { return m_classes.back(); }
  // The highest node id of the scheme.
  int32_t HighestId() const { return m_classes.back().id; }
  // A row of count more rows, new keys above every key of Rows(), the same seed each time.
  BookRow ExtraRow(int index) const;
  // The DOI of a key: "10.5281/PMWT." and eight upper-case hexadecimal digits.
  static std::u16string DoiOf(int32_t key);
  // A key no row has.
  int32_t MissingKey(uint32_t random) const;
  // The scheme file's text: "<classify unclassify='id'>", the root item holding every class.
  std::u16string SchemeXml() const;

 private:
  BookRow MakeRow(int32_t key, uint32_t random) const;

  std::vector<BookClass> m_classes;      // in id order; the unclassified class last
  std::vector<int> m_classesAtDepth[4];  // positions in m_classes of the classes of each depth
  std::vector<BookRow> m_rows;
};

// The names of the scheme's root and of the unclassified class.
inline constexpr char16_t kBookSchemeRoot[] = u"中國古籍";
inline constexpr char16_t kBookUnclassified[] = u"未分類";

// A small seeded generator (xorshift32): the same numbers on every platform and library.
class CSeededRandom {
 public:
  explicit CSeededRandom(uint32_t seed) : m_state(seed ? seed : 0x9E3779B9u) {}
  uint32_t Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
  }
  // A number in 0..n-1 (n > 0).
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>((static_cast<uint64_t>(Next()) * n) >> 32); }

 private:
  uint32_t m_state;
};

// The row positions 0..count-1 shuffled from seed.
std::vector<int> ShuffledOrder(int count, uint32_t seed);
