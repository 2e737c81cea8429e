// The process-wide character-variant maps: which characters may stand for a given one
// under given kinds of relation (traditional, simplified, variant forms).
//
// The table file format is described in docs/formats/hztrans3.md.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CCharVariantMap {
 public:
  static constexpr int kPairList = 0;
  static constexpr int kVariantFile = 1;

  // The map of the kind, made empty on the first call: kind 1 a CCharVariantFile, every
  // other kind the one CCharPairList. Owned by the process; valid until ReleaseInstance of
  // its kind. Any thread.
  static CCharVariantMap* GetInstance(int kind);
  // Destroys the map of the kind when there is one; the next GetInstance makes a new one.
  // Returns true. No other thread may be using the map.
  static bool ReleaseInstance(int kind);

  virtual ~CCharVariantMap() = default;
  // Loads a table file; true when it was read whole, false (the map left unloaded) when it
  // cannot be opened or read.
  virtual bool LoadFile(const CString& path) = 0;
  // Loads from a path (the file kind) or from a text (the pair list); see each kind.
  virtual bool LoadText(const CString& path, const CString& text, int unused) = 0;
  // Forgets everything loaded; true.
  virtual bool Clear() = 0;
  virtual bool Reset(const CString& text) = 0;
  // The code itself, followed by every variant whose relation shares a bit with mask.
  // Safe from any number of threads once loading is over.
  virtual std::vector<int> GetVariants(int code, int mask) const = 0;
};

// One record of a table file.
struct CCharVariantRecord {
  int32_t code = 0;     // the character, a code point
  int32_t variant = 0;  // a character that may stand for it
  int32_t mask = 0;     // the kinds of relation between the two
  friend bool operator==(const CCharVariantRecord&, const CCharVariantRecord&) = default;
};

// Kind 1: the table file "data/hztrans3.dat" in memory.
class CCharVariantFile final : public CCharVariantMap {
 public:
  // True when the file was read whole, whatever it holds: a file shorter than 4 bytes or
  // with a negative count gives an empty table, a count beyond the file's length is read
  // only as far as the file goes. False, with the map unloaded, when it cannot be read.
  bool LoadFile(const CString& path) override;
  // The same as LoadFile(path); text and unused are not read.
  bool LoadText(const CString& path, const CString& text, int unused) override;
  bool Clear() override;
  // The same as Clear(); text is not read. Returns true.
  bool Reset(const CString& text) override;
  // The code, then in file order the variant of every record of that code whose mask
  // shares a bit with mask; duplicates are kept. A negative code, or no table, gives the
  // code alone.
  std::vector<int> GetVariants(int code, int mask) const override;

  // Loads a table from bytes already in memory, under the same rules as LoadFile.
  void LoadBytes(const BYTE* data, size_t length);
  bool IsLoaded() const { return m_loaded; }
  // The records as they stand in the file.
  const std::vector<CCharVariantRecord>& GetRecords() const { return m_records; }
  const CString& GetPath() const { return m_path; }

 private:
  bool m_loaded = false;
  CString m_path;
  std::vector<CCharVariantRecord> m_records;  // file order
  std::vector<CCharVariantRecord> m_byCode;   // stably sorted by code: file order within a code
};

// The bytes of a table file holding records in the given order.
std::vector<BYTE> EncodeCharVariantTable(const std::vector<CCharVariantRecord>& records);

// Kind 0: pairs of characters from lines of text. Its lookups answer the code alone.
class CCharPairList final : public CCharVariantMap {
 public:
  struct Pair {
    int first;
    int second;
    friend bool operator==(const Pair&, const Pair&) = default;
  };

  // Loads nothing; false.
  bool LoadFile(const CString& path) override;
  // Appends the pairs of text: its lines (CR LF taken as LF, blank lines dropped, each line
  // trimmed of blanks, TAB, CR, LF and U+3000) are read as code points, and for every two
  // positions i < j of a line the pair {point i, point j} is appended, ordered by i then j.
  // path and unused are not read. Returns true.
  bool LoadText(const CString& path, const CString& text, int unused) override;
  // Empties the pairs; true.
  bool Clear() override;
  // Replaces the pairs by those of text, read as LoadText reads it; returns false.
  bool Reset(const CString& text) override;
  // The code alone.
  std::vector<int> GetVariants(int code, int mask) const override;

  const std::vector<Pair>& GetPairs() const { return m_pairs; }

 private:
  void AddText(const CString& text);
  std::vector<Pair> m_pairs;
};
