// Search scopes: whether a match, given by the positions of its first and last character,
// lies where the query's "field" and "version" options allow. They read the tag marks of the
// term source: the start mark of an element at its first character's position, the end mark
// at the position just after its last character, posted under minus the string id of "x"
// and of "/x".
//
// A scope is made when a node is bound, prepared once against the term source (which must
// outlive it) and then tested for matches in any order (a fuzzy segment tests the ends of
// several starts in turn): each cursor keeps its last reads. Used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "storage/fulltext/exact_position_reader.h"
#include "storage/fulltext/query_option.h"
#include "storage/fulltext/term_source.h"

class CScope {
 public:
  virtual ~CScope() = default;
  // Fetches the cursors of the scope's marks; true.
  virtual bool Prepare(CTermSource* termSource) = 0;
  // True when the match [first, last] passes.
  virtual bool Test(int32_t first, int32_t last) = 0;
  // True when the scope restricts nothing and can be dropped.
  virtual bool IsEmpty() const = 0;
  // The term ids of the marks the scope reads.
  virtual std::vector<int32_t> CollectTagCodes() const = 0;
};

// How a match must stand to an element of the tag.
enum class TagMatchType : int32_t {
  kInside = 1,   // inside one element
  kAtStart = 2,  // beginning at an element's first character
  kAtEnd = 3,    // ending at an element's last character
  kExactly = 4,  // both
};

// The elements of one tag. Every match fails when the tag has no start or no end marks; match
// type values outside 1-4 let every match pass.
class CTagRangeScope final : public CScope {
 public:
  CTagRangeScope(CString tagName, int32_t matchType);
  ~CTagRangeScope() override;

  bool Prepare(CTermSource* termSource) override;
  bool Test(int32_t first, int32_t last) override;
  // Always false: a field naming a tag the index never saw still restricts (to nothing).
  bool IsEmpty() const override { return false; }
  std::vector<int32_t> CollectTagCodes() const override;

  // True when both the start and the end cursor exist.
  bool IsValid() const { return m_start.source != nullptr && m_end.source != nullptr; }
  // The end mark found by the last Test (the cached next end).
  int32_t LastEnd() const { return m_end.next; }

 private:
  struct CMarkCursor {
    CPositionSource* source = nullptr;
    CExactPositionReader reader;
    int32_t next = INT32_MIN;
  };
  // The first mark after x, whatever was asked before.
  static int32_t NextMark(CMarkCursor* cursor, int32_t x);
  int32_t NextStart(int32_t x) { return NextMark(&m_start, x); }
  int32_t NextEnd(int32_t x) { return NextMark(&m_end, x); }
  // The tail shared by types 2-4: past the last end mark only when no element starts first.
  bool PassesTail(int32_t first, int32_t end);
  bool TestAfresh(int32_t first, int32_t last);

  CString m_tagName;
  int32_t m_matchType;
  CMarkCursor m_start;
  CMarkCursor m_end;
  int32_t m_limit = 0;
  // The last match tested and its answer: a repeated test must not ask the cursors backwards.
  int32_t m_testedFirst = INT32_MIN;
  int32_t m_testedLast = INT32_MIN;
  bool m_testedPassed = false;
};

// The reading of one version in texts with variant readings: blocks "orvi.versions" hold a
// base reading "version.lem" and readings tagged with version names. Outside blocks every
// match passes; inside, the chosen version's readings pass, and the base reading passes when
// the block has no reading of that version after the match. The name "version.lem" chooses
// the base reading.
class CVersionScope final : public CScope {
 public:
  explicit CVersionScope(CString versionName);

  bool Prepare(CTermSource* termSource) override;
  bool Test(int32_t first, int32_t last) override;
  // True unless the blocks' marks exist together with those of the base or the chosen reading.
  bool IsEmpty() const override;
  // The codes of every kept sub-scope, so that an index built with only these marks
  // restricts as the full index does.
  std::vector<int32_t> CollectTagCodes() const override;

 private:
  CString m_versionName;
  std::unique_ptr<CTagRangeScope> m_versions;
  std::unique_ptr<CTagRangeScope> m_lemma;
  std::unique_ptr<CTagRangeScope> m_chosen;
};

// Sub-scopes that must all pass; with none, every match passes.
class CSearchScope final : public CScope {
 public:
  void Add(std::unique_ptr<CScope> scope);
  // Prepares each sub-scope and removes those that are then empty.
  bool Prepare(CTermSource* termSource) override;
  bool Test(int32_t first, int32_t last) override;
  bool IsEmpty() const override { return m_scopes.empty(); }
  std::vector<int32_t> CollectTagCodes() const override;

 private:
  std::vector<std::unique_ptr<CScope>> m_scopes;
};

// Appends more to codes.
void AppendTagCodes(std::vector<int32_t>* codes, const std::vector<int32_t>& more);

// The scope a node's options ask for: a tag-range scope for the first field option and a
// version scope for the first version option, in one composite; null when there are neither.
// The caller owns the result.
std::unique_ptr<CSearchScope> MakeOptionScope(const std::vector<CQueryOption>& options);
