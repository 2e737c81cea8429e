// The schema grammar of a table: "//table/column" elements whose attributes name each column.
#include "storage/tables/table_schema.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/error_log.h"
#include "common/text_scan.h"
#include "common/xml_access.h"
#include "storage/tables/store_table.h"
#include "storage/tables/table_names.h"

namespace {

// FindWord matches the text ignoring case, so the tables below spell their words in one case.
struct Word {
  std::u16string_view text;
  int32_t value;
};

// A type whose word carries a count has no entry here; ReadType matches it by its prefix.
constexpr std::array<Word, 15> kTypeWords = {{
    {u"DWORD", COLUMN_DWORD},
    {u"IDENTITY", COLUMN_IDENTITY},
    {u"WCHAR", COLUMN_WCHAR},
    {u"WSTRING", COLUMN_WSTRING},
    {u"XML", COLUMN_XML},
    {u"IMAGE", COLUMN_IMAGE},
    {u"STRING", COLUMN_STRING},
    {u"CHAR", COLUMN_CHAR},
    {u"DATE", COLUMN_DATE},
    {u"TIME", COLUMN_TIME},
    {u"UUID", COLUMN_UUID},
    {u"WSTRING_STORAGE_FILE", COLUMN_WSTRING_STORAGE_FILE},
    {u"WSTRING_STORAGE_NONE", COLUMN_WSTRING_STORAGE_NONE},
    {u"DWORD_STORAGE", COLUMN_DWORD_STORAGE},
    {u"WCHAR_EXTEND", COLUMN_WCHAR_EXTEND},
}};
// The bracket belongs to the prefix, so a bare "WSTRING_FIXED" is an unknown type and its column
// is refused.
constexpr std::u16string_view kFixedTextPrefix = u"WSTRING_FIXED[";

// A kind word replaces the whole index type; a flag word is or-ed into it.
constexpr std::array<Word, 7> kIndexKindWords = {{
    {u"NONE", INDEX_NONE},
    {u"KEY", INDEX_KEY},
    {u"SORT", INDEX_SORT},
    {u"HASHSORT", INDEX_HASHSORT},
    {u"KEYSORT", INDEX_KEYSORT},
    {u"CLASSIFY_SINGLE", INDEX_CLASSIFY_SINGLE},
    {u"CLASSIFY_MULTIPLE", INDEX_CLASSIFY_MULTIPLE},
}};
// FindWord's tables share no word between kinds and flags, so the order in which they are searched
// does not change the result.
constexpr std::array<Word, 5> kIndexFlagWords = {{
    {u"KDU_FST_FOLDER", KDU_FST_FOLDER},
    {u"KDU_FST_FILE", KDU_FST_FILE},
    {u"KDU_FST_STORAGE", KDU_FST_STORAGE},
    {u"KDU_FTR_USE_PUNCTURE", KDU_FTR_USE_PUNCTURE},
    {u"KDU_FTR_XML_DATA", KDU_FTR_XML_DATA},
}};

// A word outside this list leaves the descriptor's cache setting at its default and does not
// refuse the column.
constexpr std::array<Word, 4> kCacheWords = {{
    {u"NONE", CACHE_NONE},
    {u"INDEX", CACHE_INDEX},
    {u"DATA", CACHE_DATA},
    {u"BOTH", CACHE_BOTH},
}};

// The result points into the array passed in and is null for an unknown word. The arrays used here
// are static, so the pointer stays good.
template <size_t N>
const Word* FindWord(const std::array<Word, N>& words, const CString& text) {
  for (const Word& word : words) {
    if (text.CompareNoCase(word.text) == 0) return &word;
  }
  return nullptr;
}

// Reads the type word into the descriptor; the type stays COLUMN_UNKNOWN for an unknown word.
void ReadType(const CString& value, CColumnDesc* desc) {
  if (value.Left(static_cast<int>(kFixedTextPrefix.size())).CompareNoCase(kFixedTextPrefix) == 0) {
    // The scan leaves this 1 in place when no number follows the bracket, so "WSTRING_FIXED[abc]"
    // means one unit.
    int32_t units = 1;
    orvi::ScanInts(value.view().substr(kFixedTextPrefix.size()), u"%d", &units, 1);
    desc->type = COLUMN_WSTRING_FIXED;
    // For this type dataItem holds the text's length in units, not a stream's item number. The
    // clamp turns 0 into 1 and a number that is too large into MAX_FIXED_TEXT_UNITS.
    desc->dataItem = std::clamp(units, 1, MAX_FIXED_TEXT_UNITS);
    return;
  }
  if (const Word* word = FindWord(kTypeWords, value)) desc->type = word->value;
}

}  // namespace

int32_t ParseIndexTypeValue(const CString& value) {
  int32_t indexType = 0;
  int start = 0;
  // With <= the empty piece of an empty value, or the one after a trailing bar, is still visited.
  // It matches no word, and start then passes the length and ends the loop.
  while (start <= value.GetLength()) {
    int bar = value.Find(u'|', start);
    if (bar < 0) bar = value.GetLength();
    CString piece = value.Mid(start, bar - start);
    piece.Trim();
    if (const Word* kind = FindWord(kIndexKindWords, piece)) {
      // Order matters: "SORT | KDU_FST_FILE" keeps both parts, while "KDU_FST_FILE | SORT" ends as
      // SORT alone.
      indexType = kind->value;
    } else if (const Word* flag = FindWord(kIndexFlagWords, piece)) {
      indexType |= flag->value;
    }
    start = bar + 1;
  }
  return indexType;
}

namespace {

// True when the table layer has an index for the column's index type: a full-text field, or
// exactly one of the kinds NONE, SORT, HASHSORT, CLASSIFY_SINGLE, or KEYSORT on the 32-bit
// columns it groups (DWORD, DATE).
bool HasIndexKind(const CColumnDesc& desc) {
  // A full-text field decides first, so SORT or-ed with KDU_FST_FILE passes although the sum
  // equals none of the cases below.
  if (FullTextField(desc.indexType) != 0) return true;
  switch (MapIndexType(desc.indexType)) {
    case INDEX_NONE:
    case INDEX_SORT:
    case INDEX_HASHSORT:
    case INDEX_CLASSIFY_SINGLE: return true;
    case INDEX_KEYSORT: return desc.type == COLUMN_DWORD || desc.type == COLUMN_DATE;
    // KEY and CLASSIFY_MULTIPLE end here, as does a kind with a KDU_FTR_ flag but no KDU_FST_
    // field.
    default: return false;
  }
}

// Logs the refusal and gives the empty list, so a caller can return it directly. what is the
// column's name, or empty when the fault belongs to no single column.
std::vector<CColumnDesc> Refuse(const CString& what) {
  CErrorLog::GetInstance()->Fatal(u"表模式错误--%s", what);
  return {};
}

}  // namespace

// The result is all or nothing: one bad column empties the whole list. Text that does not load as
// XML returns before Refuse, so this function adds no schema message for it.
std::vector<CColumnDesc> CStoreTable::ParseSchema(const CString& schema) {
  const CXmlDocumentPtr document = LoadXmlString(schema.view());
  if (!document) return {};
  const std::vector<CXmlNode> columns = document->SelectNodes(u"//table/column");
  if (columns.empty()) return Refuse(CString());

  std::vector<CColumnDesc> descs;
  std::vector<CString> names;
  bool haveIdentity = false;
  for (const CXmlNode& column : columns) {
    const std::vector<CXmlNode> attributes = column.SelectNodes(u"@*");
    if (attributes.empty()) return Refuse(CString());
    CColumnDesc desc;
    // Attributes may come in any order, as the checks wait until all are read. Their names are
    // compared exactly, so "Type" is ignored and leaves the type unknown.
    for (const CXmlNode& attribute : attributes) {
      const CString name = attribute.GetName();
      const CString value = attribute.GetText();
      if (name == u"name") {
        desc.name = value;
      } else if (name == u"type") {
        ReadType(value, &desc);
      } else if (name == u"key") {
        if (value.CompareNoCase(u"YES") == 0) desc.key = 1;
        if (value.CompareNoCase(u"NO") == 0) desc.key = 0;
      } else if (name == u"indextype") {
        desc.indexType = ParseIndexTypeValue(value);
      } else if (name == u"cache") {
        if (const Word* word = FindWord(kCacheWords, value)) desc.cache = word->value;
      }
    }
    if (desc.type == COLUMN_UNKNOWN) return Refuse(desc.name);
    if (desc.type == COLUMN_IDENTITY) {
      if (haveIdentity) return Refuse(desc.name);
      haveIdentity = true;
      // Replacing the value before HasIndexKind runs lets an IDENTITY column pass whatever index
      // type its schema gives.
      desc.indexType = INDEX_NONE;
    }
    if (!IsValidTableObjectName(desc.name) || !HasIndexKind(desc)) return Refuse(desc.name);
    names.push_back(desc.name);
    descs.push_back(desc);
  }
  // Two columns whose names differ only in case would share their streams.
  if (!AreNamesDistinct(names)) return Refuse(CString());
  return descs;
}
