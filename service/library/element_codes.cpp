/*
 * Finds the code of an element name in a hash table built at compile time. PlaceNames fills kSlots
 * from kNames, and ClassifyElement walks the same slots, so both must use the same hash and the
 * same step. The sorted copy of the names serves only the compile-time check for duplicates.
 */
#include "service/library/element_codes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "common/unit_search.h"

namespace {

using Entry = std::pair<std::u16string_view, int32_t>;

// Several names may share a code, but a name may stand here once. The array size is written by
// hand and must grow with the list.
constexpr std::array<Entry, 50> kNames = {{
    {u"orvi.emphersize", element::kEmphasis},
    {u"char", element::kChar},
    {u"dec", element::kDec},
    {u"big", element::kBig},
    {u"orvi.big", element::kBig},
    {u"small", element::kSmall},
    {u"orvi.small", element::kSmall},
    {u"校勘记", element::kSmall},
    {u"注文", element::kSmall},
    {u"疏", element::kSmall},
    {u"sb", element::kSb},
    {u"lb", element::kLb},
    {u"version", element::kVersion},
    {u"orvi.versions", element::kVersions},
    {u"bb", element::kBb},
    {u"pb", element::kPb},
    {u"ib", element::kIb},
    {u"rb", element::kRb},
    {u"title", element::kTitle},
    {u"标题", element::kTitle},
    {u"head", element::kHead},
    {u"milestone", element::kMilestone},
    {u"mulu", element::kMulu},
    {u"note", element::kNote},
    {u"note.inline", element::kNoteInline},
    {u"l", element::kL},
    {u"lg", element::kLg},
    {u"item", element::kItem},
    {u"list", element::kList},
    {u"byline", element::kByline},
    {u"cell", element::kCell},
    {u"juan", element::kJuan},
    {u"p", element::kP},
    {u"div7", element::kDiv7},
    {u"div6", element::kDiv6},
    {u"div5", element::kDiv5},
    {u"div4", element::kDiv4},
    {u"div3", element::kDiv3},
    {u"div2", element::kDiv2},
    {u"div1", element::kDiv1},
    {u"section", element::kSection},
    {u"article", element::kArticle},
    {u"orvi.pos", element::kPos},
    {u"gaiji", element::kGaiji},
    {u"line", element::kLine},
    {u"footnote", element::kFootnote},
    {u"footnote.pos", element::kFootnotePos},
    {u"footnote.content", element::kFootnoteContent},
    {u"注号", element::kNoteNumber},
    {u"正文", element::kMainText},
}};

constexpr std::array<Entry, kNames.size()> Sorted(std::array<Entry, kNames.size()> names) {
  // Pairs compare by name first, so equal names end up side by side, where adjacent_find can see
  // them.
  std::sort(names.begin(), names.end());
  return names;
}

constexpr std::array<Entry, kNames.size()> kSortedNames = Sorted(kNames);
constexpr bool SameName(const Entry& a, const Entry& b) { return a.first == b.first; }
static_assert(std::adjacent_find(kSortedNames.begin(), kSortedNames.end(), SameName) == kSortedNames.end(),
              "every name is listed once");

// Every element of every converted chapter is classified, twice: the hash takes the length and
// three units, whatever the name's length, which tells the listed names apart well enough.
constexpr size_t ShortNameHash(std::u16string_view name) {
  // front() and back() need at least one unit.
  if (name.empty()) return 0;
  // For "p" this is 37 + 560 + 336 + 112 = 1045, and the mask makes that starting slot 21.
  return name.size() * 37 + name.front() * 5 + name[name.size() / 2] * 3 + name.back();
}

// The names in open-addressed slots, placed at compile time: a look-up is the hash and a
// compare or two, with no node to follow.
struct Slot {
  std::u16string_view name;
  int32_t code = element::kUnknown;
  // An unused slot is what ends a look-up.
  bool used = false;
};

constexpr size_t kSlotCount = 128;  // a power of two, over twice the names
// At least half the slots stay free, so chains stay short and the walk for an unlisted name comes
// to an end.
static_assert(kSlotCount >= 2 * kNames.size());

// The mask takes slot 127 back to 0; it equals a modulo only because kSlotCount is a power of two.
constexpr size_t NextSlot(size_t slot) { return (slot + 1) & (kSlotCount - 1); }

constexpr std::array<Slot, kSlotCount> PlaceNames() {
  std::array<Slot, kSlotCount> slots{};
  for (const Entry& entry : kNames) {
    size_t slot = ShortNameHash(entry.first) & (kSlotCount - 1);
    while (slots[slot].used) slot = NextSlot(slot);
    slots[slot] = {entry.first, entry.second, true};
  }
  return slots;
}

constexpr std::array<Slot, kSlotCount> kSlots = PlaceNames();

}  // namespace

int32_t ClassifyElement(std::u16string_view name) {
  // Any text may follow the "?", so these names cannot be listed and are answered before the
  // table.
  if (name.starts_with(u'?')) return element::kInstruction;
  // A listed name cannot lie beyond an unused slot, since PlaceNames put it in the first free slot
  // from its hash on and nothing is removed later.
  for (size_t slot = ShortNameHash(name) & (kSlotCount - 1); kSlots[slot].used; slot = NextSlot(slot)) {
    // Different names can share a hash or a chain, so only the full comparison decides.
    if (SameUnits(kSlots[slot].name, name)) return kSlots[slot].code;
  }
  return element::kUnknown;
}
