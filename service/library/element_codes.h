// Element codes: the small numbers the markup readers use for element names.
// Pure; any thread may call ClassifyElement.
#pragma once

#include <cstdint>
#include <string_view>

namespace element {

constexpr int32_t kUnknown = 0;           // any name not listed
constexpr int32_t kInstruction = 1;       // every name beginning with "?" ("?xml" ...)
constexpr int32_t kEmphasis = 3;          // "orvi.emphersize", the mark of a hit
constexpr int32_t kChar = 4;              // "char"
constexpr int32_t kDec = 5;               // "dec"
constexpr int32_t kBig = 6;               // "big", "orvi.big": main text
constexpr int32_t kSmall = 7;             // "small", "orvi.small", "校勘记", "注文", "疏": commentary
constexpr int32_t kSb = 8;                // "sb": switches between main text and commentary
constexpr int32_t kLb = 9;                // "lb": line break
constexpr int32_t kVersion = 10;          // "version"
constexpr int32_t kVersions = 11;         // "orvi.versions"
constexpr int32_t kBb = 12;               // "bb": starts a run, perhaps read downwards
constexpr int32_t kPb = 13;               // "pb": page break
constexpr int32_t kIb = 14;               // "ib"
constexpr int32_t kRb = 15;               // "rb"
constexpr int32_t kTitle = 16;            // "title", "标题"
constexpr int32_t kHead = 17;             // "head"
constexpr int32_t kMilestone = 18;        // "milestone"
constexpr int32_t kMulu = 19;             // "mulu"
constexpr int32_t kNote = 20;             // "note"
constexpr int32_t kNoteInline = 21;       // "note.inline"
constexpr int32_t kL = 22;                // "l"
constexpr int32_t kLg = 23;               // "lg"
constexpr int32_t kItem = 24;             // "item"
constexpr int32_t kList = 25;             // "list"
constexpr int32_t kByline = 26;           // "byline"
constexpr int32_t kCell = 27;             // "cell"
constexpr int32_t kJuan = 28;             // "juan"
constexpr int32_t kP = 29;                // "p"
constexpr int32_t kDiv7 = 30;             // "div7"
constexpr int32_t kDiv6 = 31;             // "div6"
constexpr int32_t kDiv5 = 32;             // "div5"
constexpr int32_t kDiv4 = 33;             // "div4"
constexpr int32_t kDiv3 = 34;             // "div3"
constexpr int32_t kDiv2 = 35;             // "div2"
constexpr int32_t kDiv1 = 36;             // "div1"
constexpr int32_t kSection = 37;          // "section"
constexpr int32_t kArticle = 38;          // "article"
constexpr int32_t kPos = 40;              // "orvi.pos"
constexpr int32_t kGaiji = 41;            // "gaiji": a character outside the fonts
constexpr int32_t kLine = 42;             // "line"
constexpr int32_t kFootnote = 43;         // "footnote"
constexpr int32_t kFootnotePos = 44;      // "footnote.pos"
constexpr int32_t kFootnoteContent = 45;  // "footnote.content"
constexpr int32_t kNoteNumber = 46;       // "注号"
constexpr int32_t kMainText = 48;         // "正文"
constexpr int32_t kCount = 49;            // codes lie in 0 .. kCount - 1

}  // namespace element

// The code of an element name, compared exactly (case-sensitive, every unit): element::kInstruction
// for a name beginning with "?", the listed code, or element::kUnknown.
int32_t ClassifyElement(std::u16string_view name);
