/*
 * Checks how schema text becomes column descriptors, how index type words and numbers are
 * interpreted, and how a descriptor is laid out in bytes. Small helpers build the XML, so a case
 * states just the attributes it is about, and most cases go through CStoreTable::ParseSchema. The
 * refusal tests also read the log, because an empty list alone does not tell a schema fault from
 * XML that failed to load. They measure the log before each parse and look only at what was added.
 */
#include "storage/tables/table_schema.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "storage/tables/store_table.h"
#include "storage/tables/table_fixture_for_tests.h"

namespace {

using orvi::test::WithTableLog;

// Wraps the columns in the table element that the parser's "//table/column" query looks for.
CString Schema(const CString& columns) { return u"<table>" + columns + u"</table>"; }

// Values go between single quotes unescaped, so name and type must hold no single quote or XML
// markup. more is whole attributes, such as "key='yes'".
CString Column(const CString& name, const CString& type, const CString& more = CString()) {
  return u"<column name='" + name + u"' type='" + type + u"' " + more + u"/>";
}

// The one descriptor of a one-column schema; a descriptor of type 0 when it was refused.
CColumnDesc OnlyColumn(const CString& column) {
  const std::vector<CColumnDesc> descs = CStoreTable::ParseSchema(Schema(column));
  // The size is checked before indexing, so a refused schema fails an expectation instead of
  // reading past an empty list.
  if (descs.size() == 1) return descs[0];
  CColumnDesc refused;
  refused.type = 0;
  return refused;
}

// Each row gives a type word, the type it must produce and the bytes that type takes in a row.
// Both storage types of width 0 keep nothing in the row. For fixed text the width is two bytes a
// unit: 7 units give 14, 300 are clamped to 255 and give 510, and a missing or zero count gives
// one unit and 2.
TEST(TableSchema, TypeWordsInAnyCaseWithTheirRowWidths) {
  struct Case {
    const char16_t* word;
    int32_t type;
    int32_t width;
  } cases[] = {
      {u"DWORD", COLUMN_DWORD, 4},
      {u"identity", COLUMN_IDENTITY, 4},
      {u"WChar", COLUMN_WCHAR, 2},
      {u"wstring", COLUMN_WSTRING, 4},
      {u"xml", COLUMN_XML, 4},
      {u"Image", COLUMN_IMAGE, 4},
      {u"string", COLUMN_STRING, 4},
      {u"char", COLUMN_CHAR, 1},
      {u"date", COLUMN_DATE, 4},
      {u"time", COLUMN_TIME, 8},
      {u"uuid", COLUMN_UUID, 4},
      {u"wstring_storage_file", COLUMN_WSTRING_STORAGE_FILE, 4},
      {u"Wstring_Storage_None", COLUMN_WSTRING_STORAGE_NONE, 0},
      {u"dword_storage", COLUMN_DWORD_STORAGE, 0},
      {u"wchar_extend", COLUMN_WCHAR_EXTEND, 4},
      {u"wstring_fixed[7]", COLUMN_WSTRING_FIXED, 14},
      {u"WSTRING_FIXED[0]", COLUMN_WSTRING_FIXED, 2},
      {u"WSTRING_FIXED[300]", COLUMN_WSTRING_FIXED, 510},
      {u"WSTRING_FIXED[abc]", COLUMN_WSTRING_FIXED, 2},
      {u"WSTRING_FIXED[", COLUMN_WSTRING_FIXED, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.word).ToUtf8());
    const CColumnDesc desc = OnlyColumn(Column(u"c", c.word));
    EXPECT_EQ(desc.type, c.type);
    EXPECT_EQ(GetColumnRowWidth(desc), c.width);
    EXPECT_EQ(desc.indexItem, -1);
    // Fixed text keeps its unit count in dataItem, half the width here. Other types keep -1, since
    // parsing assigns no stream.
    EXPECT_EQ(desc.dataItem, c.type == COLUMN_WSTRING_FIXED ? c.width / 2 : -1);
  }
}

TEST(TableSchema, DescriptorsInDocumentOrderAndTheRowWidthIsTheirSum) {
  const std::vector<CColumnDesc> descs = CStoreTable::ParseSchema(
      Schema(Column(u"a", u"DWORD", u"key='yes' cache='data'") + Column(u"b", u"WCHAR", u"key='maybe' cache='x'") +
             Column(u"c", u"CHAR", u"cache='Both'") + Column(u"d", u"TIME") + Column(u"e", u"WSTRING_FIXED[10]")));
  // An assertion rather than an expectation, because the lines below index the list.
  ASSERT_EQ(descs.size(), 5u);
  EXPECT_EQ(descs[0], (CColumnDesc{u"a", COLUMN_DWORD, 1, CACHE_DATA, -1, -1, INDEX_NONE}));
  // 'maybe' and 'x' are not known words, so key and cache keep their defaults and the column is
  // still accepted.
  EXPECT_EQ(descs[1], (CColumnDesc{u"b", COLUMN_WCHAR, 0, CACHE_NONE, -1, -1, INDEX_NONE}));
  EXPECT_EQ(descs[2].cache, CACHE_BOTH);
  EXPECT_EQ(descs[4].name, u"e");
  const int width = std::accumulate(descs.begin(), descs.end(), 0,
                                    [](int sum, const CColumnDesc& d) { return sum + GetColumnRowWidth(d); });
  // DWORD 4, WCHAR 2, CHAR 1, TIME 8 and ten fixed units at 20 bytes add up to 35.
  EXPECT_EQ(width, 35);
}

// The cases show that a kind discards what came before it, while a flag adds to it. In the one
// with U+3000 the bars cut out two blank pieces, which are skipped, leaving SORT, 2, or-ed with
// the folder flag, 0x300000. "KEYSORT|KEY" ends as KEY because the last kind wins.
TEST(TableSchema, IndexTypeWordsFold) {
  struct Case {
    const char16_t* value;
    int32_t indexType;
  } cases[] = {
      {u"SORT | KDU_FST_FILE", 0x200002},
      {u"KDU_FST_FILE | SORT", INDEX_SORT},
      {u"KDU_FST_FILE | KDU_FTR_XML_DATA", 0x220000},
      {u"KDU_FST_FILE | KDU_FTR_USE_PUNCTURE ", 0x210000},
      {u"\u3000sort\t|\r\n||  kdu_fst_folder\u3000", 0x300002},
      {u"", 0},
      {u"nothing | known", 0},
      {u"HASHSORT", INDEX_HASHSORT},
      {u"classify_single", INDEX_CLASSIFY_SINGLE},
      {u"KEYSORT|KEY", INDEX_KEY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.value).ToUtf8());
    EXPECT_EQ(ParseIndexTypeValue(c.value), c.indexType);
  }
  EXPECT_EQ(OnlyColumn(Column(u"c", u"WSTRING")).indexType, INDEX_NONE) << "no indextype attribute";
  // The same folding seen through a whole schema, where the value also has to pass the check for a
  // supported index.
  EXPECT_EQ(OnlyColumn(Column(u"c", u"WSTRING", u"indextype='SORT | KDU_FST_FILE'")).indexType, 0x200002);
  // An IDENTITY column drops the index type it is given.
  EXPECT_EQ(OnlyColumn(Column(u"c", u"IDENTITY", u"indextype='SORT'")).indexType, INDEX_NONE);
}

// The small numbers 6, 8, 11 and 12 map to values with a full-text field, while 7 comes back
// unchanged. FullTextField accepts either form: 12 maps to 0x220000, whose field is 2, and
// 0x300002 has field 3 beside its SORT bits.
TEST(TableSchema, EarlierIndexTypesMapToTheirFullTextValues) {
  EXPECT_EQ(MapIndexType(6), 0x100000);
  EXPECT_EQ(MapIndexType(8), 0x200000);
  EXPECT_EQ(MapIndexType(11), 0x120000);
  EXPECT_EQ(MapIndexType(12), 0x220000);
  EXPECT_EQ(MapIndexType(7), 7);
  EXPECT_EQ(FullTextField(12), 2);
  EXPECT_EQ(FullTextField(0x300002), 3);
  EXPECT_EQ(FullTextField(INDEX_SORT), 0);
}

// One schema mixes the accepted kinds with a full-text column. Its last two columns leave out key
// and cache, which are optional.
TEST(TableSchema, TheBookStoresKindsOfIndexAreAccepted) {
  const std::vector<CColumnDesc> descs = CStoreTable::ParseSchema(
      u"<table><column name=\"DOI\" type=\"WSTRING\" key=\"YES\" indextype=\"SORT\" cache=\"NONE\" />"
      u"<column name=\"metadataID\" type=\"IDENTITY\" key=\"YES\" indextype=\"NONE\" cache=\"NONE\" />"
      u"<column name=\"classify_PMWT\" type=\"WSTRING\" key=\"NO\" indextype=\"CLASSIFY_SINGLE\" cache=\"NONE\" />"
      u"<column name=\"index\" type=\"WSTRING_STORAGE_NONE\" key=\"NO\" "
      u"indextype=\"KDU_FST_FILE | KDU_FTR_USE_PUNCTURE \" cache=\"NONE\" />"
      u"<column name=\"k\" type=\"DWORD\" indextype=\"KEYSORT\" />"
      u"<column name=\"h\" type=\"DWORD\" indextype=\"HASHSORT\" /></table>");
  ASSERT_EQ(descs.size(), 6u);
  // The file field 0x200000 or-ed with the flag 0x10000; the blank after the last word is trimmed.
  EXPECT_EQ(descs[3].indexType, 0x210000);
  EXPECT_EQ(descs[3].type, COLUMN_WSTRING_STORAGE_NONE);
}

// The fixture supplies Logged(), the log text that the tests below search.
class TableSchemaRefusals : public WithTableLog {};

TEST_F(TableSchemaRefusals, BadSchemasGiveAnEmptyList) {
  // One unit past the longest accepted name, which the end of this test checks at 119.
  const CString longName(u'n', 120);
  struct Case {
    const char* why;
    CString schema;
    bool logged;  // "表模式错误--" reported
  } cases[] = {
      {"not well-formed", u"<table><column name='a' type='DWORD'></table>", false},
      {"no //table/column", u"<tables><column name='a' type='DWORD'/></tables>", true},
      {"a column without attributes", Schema(Column(u"a", u"DWORD") + u"<column/>"), true},
      {"an unknown type", Schema(Column(u"a", u"DWORDS")), true},
      {"a missing type", Schema(u"<column name='a'/>"), true},
      {"Type is not type", Schema(u"<column name='a' Type='DWORD'/>"), true},
      {"a second IDENTITY", Schema(Column(u"a", u"IDENTITY") + Column(u"b", u"identity")), true},
      {"a name of 120 units", Schema(Column(longName, u"DWORD")), true},
      {"no name", Schema(u"<column type='DWORD'/>"), true},
      {"a path in the name", Schema(Column(u"../a", u"DWORD")), true},
      {"a separator in the name", Schema(Column(u"a\\b", u"DWORD")), true},
      {"a wildcard in the name", Schema(Column(u"a*", u"DWORD")), true},
      {"names equal but for case", Schema(Column(u"Title", u"DWORD") + Column(u"title", u"WSTRING")), true},
      {"KEY has no index", Schema(Column(u"a", u"DWORD", u"indextype='KEY'")), true},
      {"CLASSIFY_MULTIPLE has no index", Schema(Column(u"a", u"WSTRING", u"indextype='CLASSIFY_MULTIPLE'")), true},
      {"an empty index type", Schema(Column(u"a", u"WSTRING", u"indextype=''")), true},
      {"only a flag, no field", Schema(Column(u"a", u"WSTRING", u"indextype='KDU_FTR_XML_DATA'")), true},
      {"a flag beside a kind", Schema(Column(u"a", u"WSTRING", u"indextype='SORT | KDU_FTR_XML_DATA'")), true},
      // Key-sort groups 32-bit numbers: a text column would file every row under one key.
      {"KEYSORT on a text column", Schema(Column(u"a", u"WSTRING", u"indextype='KEYSORT'")), true},
      {"KEYSORT on a 16-bit column", Schema(Column(u"a", u"WCHAR", u"indextype='KEYSORT'")), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The log keeps growing over the cases, so the length taken here separates this case's entries
    // from earlier ones.
    const size_t before = Logged().size();
    EXPECT_TRUE(CStoreTable::ParseSchema(c.schema).empty());
    const std::string entry = Logged().substr(before);
    // Compared in both directions: a schema fault must be logged, and XML that is not well-formed
    // must not be reported as one.
    EXPECT_EQ(entry.find("表模式错误--") != std::string::npos, c.logged) << entry;
  }
  // The message names the column at fault.
  for (const CString& schema : {Schema(Column(u"a", u"DWORD") + Column(u"b", u"DWORDS")),
                                Schema(Column(u"a", u"IDENTITY") + Column(u"b", u"IDENTITY"))}) {
    const size_t before = Logged().size();
    EXPECT_TRUE(CStoreTable::ParseSchema(schema).empty());
    // The search starts at before, so the first schema's message cannot satisfy the second. Both
    // schemas have their fault in column b.
    EXPECT_NE(Logged().find("表模式错误--b", before), std::string::npos) << Logged().substr(before);
  }
  // A name of 119 units is accepted, and so is KEYSORT on a DATE column.
  EXPECT_EQ(OnlyColumn(Column(CString(u'n', 119), u"DWORD")).type, COLUMN_DWORD);
  EXPECT_EQ(OnlyColumn(Column(u"d", u"DATE", u"indextype='KEYSORT'")).indexType, INDEX_KEYSORT);
}

// The layout is 240 bytes of name followed by six 32-bit numbers, 264 in all.
TEST(ColumnDesc, StoredAs264LittleEndianBytes) {
  const CColumnDesc desc{u"名a", COLUMN_WSTRING_FIXED, 1, CACHE_BOTH, 12, -1, 0x220000};
  uint8_t bytes[COLUMN_DESC_BYTES];
  // A fill other than zero exposes bytes that the encoder fails to write, such as the name's
  // padding.
  std::memset(bytes, 0xAA, sizeof bytes);
  EncodeColumnDesc(desc, bytes);
  EXPECT_EQ(bytes[0], 0x0D);  // U+540D
  EXPECT_EQ(bytes[1], 0x54);
  EXPECT_EQ(bytes[2], 'a');
  EXPECT_EQ(bytes[3], 0);
  for (size_t i = 4; i < 240; ++i) ASSERT_EQ(bytes[i], 0) << i;
  // The numbers follow the order of the initializer above: 17, 1, 6, 12, -1 as four 0xFF bytes,
  // and 0x220000 with its low byte first.
  const uint8_t fields[] = {17, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 12, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x22, 0};
  EXPECT_EQ(std::memcmp(bytes + 240, fields, sizeof fields), 0);
  EXPECT_EQ(DecodeColumnDesc(bytes), desc);

  // A name without a terminator in its field is read as its 120 units.
  std::memset(bytes, 'x', 240);
  // Every unit of the field is now 0x7878, so no zero ends the name and the decoder must stop at
  // the field's end.
  EXPECT_EQ(DecodeColumnDesc(bytes).name.GetLength(), COLUMN_NAME_UNITS);
}

}  // namespace
