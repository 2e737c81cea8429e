/*
 * Runs ClassifyElement over one table of names with their expected codes. The table holds the
 * listed names, aliases included, then names beginning with "?", and last near misses that must
 * stay unknown, among them the empty name.
 */
#include "service/library/element_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf.h"

namespace {

TEST(ElementCodesTest, NamesGiveTheirCodes) {
  // The rows are written by hand and nothing compares them with the look-up's own list, so a name
  // added there needs a row here as well. Aliases such as "big" and "orvi.big" have a row each,
  // because each takes a slot of its own and could be lost separately.
  const struct {
    // A std::u16string holds its own copy of the units, so a match rests on their values and not
    // on a literal's address shared with the table.
    std::u16string name;
    int32_t code;
  } cases[] = {
      {u"orvi.emphersize", element::kEmphasis},
      {u"big", element::kBig},
      {u"orvi.big", element::kBig},
      {u"small", element::kSmall},
      {u"校勘记", element::kSmall},
      {u"注文", element::kSmall},
      {u"疏", element::kSmall},
      {u"sb", element::kSb},
      {u"bb", element::kBb},
      {u"title", element::kTitle},
      {u"标题", element::kTitle},
      {u"note", element::kNote},
      {u"note.inline", element::kNoteInline},
      {u"l", element::kL},
      {u"p", element::kP},
      {u"div7", element::kDiv7},
      {u"div4", element::kDiv4},
      {u"div1", element::kDiv1},
      {u"footnote", element::kFootnote},
      {u"footnote.pos", element::kFootnotePos},
      {u"footnote.content", element::kFootnoteContent},
      {u"注号", element::kNoteNumber},
      {u"正文", element::kMainText},
      // The rest of the list: every name is found where the look-up placed it.
      {u"char", element::kChar},
      {u"dec", element::kDec},
      {u"orvi.small", element::kSmall},
      {u"lb", element::kLb},
      {u"version", element::kVersion},
      {u"orvi.versions", element::kVersions},
      {u"pb", element::kPb},
      {u"ib", element::kIb},
      {u"rb", element::kRb},
      {u"head", element::kHead},
      {u"milestone", element::kMilestone},
      {u"mulu", element::kMulu},
      {u"lg", element::kLg},
      {u"item", element::kItem},
      {u"list", element::kList},
      {u"byline", element::kByline},
      {u"cell", element::kCell},
      {u"juan", element::kJuan},
      {u"div6", element::kDiv6},
      {u"div5", element::kDiv5},
      {u"div3", element::kDiv3},
      {u"div2", element::kDiv2},
      {u"section", element::kSection},
      {u"article", element::kArticle},
      {u"orvi.pos", element::kPos},
      {u"gaiji", element::kGaiji},
      {u"line", element::kLine},
      // A name beginning with "?" is an instruction, whatever follows.
      {u"?", element::kInstruction},
      {u"?xml", element::kInstruction},
      {u"?big", element::kInstruction},
      // Names compare exactly: case, prefixes and extensions of listed names do not count.
      {u"Title", element::kUnknown},
      {u"div8", element::kUnknown},
      {u"div", element::kUnknown},
      {u"footnote.", element::kUnknown},
      {u"pp", element::kUnknown},
      {u" p", element::kUnknown},
      {u"", element::kUnknown},
  };
  for (const auto& c : cases) {
    // The name is converted to UTF-8 so that a failing row can be told from the others in the
    // output, Chinese names included.
    SCOPED_TRACE(orvi::Utf16ToUtf8(c.name));
    // EXPECT_EQ rather than ASSERT_EQ lets the remaining rows run after a failure.
    EXPECT_EQ(ClassifyElement(c.name), c.code);
  }
}

}  // namespace
