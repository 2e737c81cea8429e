// CTaggedTextReader: turns tagged text (characters with markup elements between them) into a
// CIndexableText, registering tag names in a string table, and lists the page-break elements
// of a text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/unit_search.h"
#include "platform/cstring.h"
#include "storage/fulltext/indexable_text.h"
#include "storage/fulltext/punctuation_mode.h"
#include "storage/fulltext/string_table.h"

// One page-break element of a text.
struct CPageBreak {
  CString pageNumber;        // the value of its "no" attribute, without the quotes, trimmed
  int32_t sourceOffset = 0;  // the UTF-16 offset of the element's "<"
  int32_t sequence = 0;      // the caller's running count when the element was met
  // --- Reserved: left empty by the reader. ---
  CString reserved1;
  CString reserved2;
  // --- End of the reserved slots. ---
};

// A reader is used by one thread at a time, as is its owner's string table.
class CTaggedTextReader {
 public:
  // Reads tag names into table, which the caller owns and keeps alive. skip turns the skip
  // list on (it starts empty).
  CTaggedTextReader(CStringTable* table, bool skip) : m_table(table), m_skip(skip) {}
  virtual ~CTaggedTextReader() = default;

  // Copies the names and turns skipping on exactly when there is one; returns the skip flag.
  bool SetSkippedTags(const std::vector<CString>& names);

  // Fills *out (emptied first) from the text: a code per character (punctuation as the mode
  // says), a mark {codes so far, minus the name's id} per tag not skipped, the offset of every
  // character outside the BMP, the runs of text between tags and, with map, a position-map
  // pair wherever source and codes stop advancing together. Names met for the first time are
  // added to the string table. A "<" with no ">" after it gives no mark and skips itself and
  // the next unit (a whole surrogate pair). Linear in the text's length.
  virtual void Read(CIndexableText* out, std::u16string_view text, PunctuationMode mode, bool map);

  // Appends to *out an entry for every element whose name begins with "pb " (so <pb/> is not
  // one), with its "no" attribute's value as the page number and *counter as its sequence
  // number; *counter grows by one per entry. Linear in the text's length.
  virtual void ListPageBreaks(std::vector<CPageBreak>* out, std::u16string_view text, int32_t* counter);

  // The text between the "<" that text begins with and the first ">" after it, without a "/"
  // just before that ">": "p a='1'" for <p a='1'>, "/p" for </p>, "br" for <br/>. Empty when
  // text does not begin with "<" or no ">" follows.
  static CString TagName(std::u16string_view text);

  // True when the name, without one leading "/", equals a name of the skip list exactly.
  bool IsSkippedTag(std::u16string_view name) const {
    if (name.starts_with(u'/')) name.remove_prefix(1);
    // Most names have no skipped name's length.
    if (name.size() >= 64 ? !m_longSkippedTag : ((m_skippedLengths >> name.size()) & 1) == 0) return false;
    return IsSkippedName(name);
  }

 private:
  // IsSkippedTag of a name of a skipped name's length.
  bool IsSkippedName(std::u16string_view name) const;

  // Ids the table's Lookup gave, by a hash of the name, and the marks of whole tags as they
  // stand between "<" and ">": a text has few tag names, met again and again, and a look-up in
  // the table is dearer. Texts of up to kCachedNameUnits units are kept, in place.
  static constexpr size_t kCachedNameUnits = 24;
  struct CachedName {
    std::array<char16_t, kCachedNameUnits> units{};
    uint32_t length = 0;
    int32_t id = 0;    // 0: empty
    uint8_t next = 0;  // in m_cachedTags, the slot of the tag that followed this one last time
    bool Holds(std::u16string_view text) const { return SameUnits({units.data(), length}, text); }
    void Keep(std::u16string_view text, int32_t value) {
      std::copy(text.begin(), text.end(), units.begin());
      length = static_cast<uint32_t>(text.size());
      id = value;
    }
  };
  static constexpr size_t kCachedNames = 64;
  static_assert(kCachedNames <= 256, "a slot number fits a byte");
  static constexpr size_t kCacheProbes = 8;
  // The first slot to try for a text.
  static size_t SlotOf(std::u16string_view text);
  // Empties both caches and takes the table's generation.
  void ClearCaches();

  // The id of a mark's name, as the string table gives it, adding the name when it is new;
  // *stable is set false when the id was not one that Lookup gave.
  int32_t TagId(std::u16string_view name, bool* stable);
  // The table's id of a name the cache misses, kept in slot when the table already held it: the
  // look-up apart, so the cache's path stays short.
  int32_t LookUpTagId(std::u16string_view name, CachedName* slot, bool* stable);
  // The id of the mark of a tag of that name (ReadTag's), or 0 when it gives none.
  int32_t MarkIdOf(std::u16string_view name, bool* stable);
  // True, with *id the tag's mark id (0 for none), when the cache holds tag, the text between
  // "<" and ">"; otherwise false with *slot the slot it is to take. *slot is the slot found, too.
  bool FindKnownTag(std::u16string_view tag, int32_t* id, CachedName** slot);
  // True when the tag at text[at], a "<", is the one kept in foreseen, the slot of the tag that
  // came after the one in slot previous (null for none) last time: the tags of a text follow
  // one another in the same order again and again (and the first of a text after the last of
  // one). A slot holds its tag's mark for the table's generation and the skip list, and no
  // ">", so the tag matches in place when its units stand there with a ">" right behind them.
  static bool IsForeseenTagAt(const CachedName* previous, const CachedName* foreseen, std::u16string_view text,
                              size_t at) {
    if (!previous || foreseen->id == 0) return false;
    const size_t length = foreseen->length;
    return length + 1 < text.size() - at && text[at + 1 + length] == u'>' &&
           SameUnits({foreseen->units.data(), length}, {text.data() + at + 1, length});
  }
  // The slot foreseen after the tag of slot previous (IsForeseenTagAt); null when previous is.
  CachedName* ForeseenAfter(const CachedName* previous) { return previous ? &m_cachedTags[previous->next] : nullptr; }
  // FindKnownTag, and the slot it gives made the one foreseen after previous.
  bool FindAndLinkTag(CachedName* previous, std::u16string_view tag, int32_t* id, CachedName** slot);

  CStringTable* m_table;
  bool m_skip;
  std::vector<CString> m_skippedTags;
  uint64_t m_skippedLengths = 0;  // bit k set when a skipped name has k units (k < 64)
  bool m_longSkippedTag = false;  // a skipped name has 64 units or more
  std::array<CachedName, kCachedNames> m_cachedNames;
  std::array<CachedName, kCachedNames> m_cachedTags;  // id: the mark id + 1
  // The number of the slot of the last tag the last Read met (kCachedNames for none), so that
  // the next text's first tag is foreseen.
  size_t m_lastTagSlot = kCachedNames;
  uint64_t m_cachedGeneration = 0;
};
