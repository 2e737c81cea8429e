/*
 * Parses the "key~value@" text of a request, keeps its parameters and writes them out as result
 * attributes, log text, cache key and description. ParseRequest finds the verb first, then passes
 * the pairs to the storing methods, which divert filters and classification into fields of their
 * own, and finally checks the session. Ordinary parameters sit in a list in order of arrival, with
 * an index from lower-cased name to position that must be kept in step with it. Lookups outside
 * the request go through Services, which prefers the request's own services to the global ones.
 */
#include "service/request/server_request.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "common/letter_hex.h"
#include "common/number_text.h"
#include "common/status_codes.h"
#include "common/text_validity.h"
#include "common/xml_escape.h"
#include "service/request/request_services.h"
#include "service/request/search_history_item.h"

namespace {

// One row of a lookup table. The name is a view, so it must refer to text that outlives the table,
// as the literals below do.
template <typename Code>
struct NamedCode {
  std::u16string_view name;
  Code code;
};

// Rows are matched by the whole name, so their order does not matter where one name begins
// another, as ZPM_USER and ZPM_USER_INFO do. Names are in upper case, which the looked-up text
// must be too.
constexpr NamedCode<RequestVerb> kVerbs[] = {
    {u"ZPM_CLASS_ID", RequestVerb::kClassId},
    {u"ZPM_CHAR_IMAGE", RequestVerb::kCharImage},
    {u"ZPM_CLIENT", RequestVerb::kClient},
    {u"ZPM_DOCUMENT", RequestVerb::kDocument},
    {u"ZPM_DOCUMENT_MATCH", RequestVerb::kDocumentMatch},
    {u"ZPM_DATA", RequestVerb::kData},
    {u"ZPM_DATABASE_CLEAR", RequestVerb::kDatabaseClear},
    {u"ZPM_DICTIONARY", RequestVerb::kDictionary},
    {u"ZPM_FTR", RequestVerb::kFtr},
    {u"ZPM_FILE", RequestVerb::kFile},
    {u"ZPM_GET_AUTH_USER", RequestVerb::kGetAuthUser},
    {u"ZPM_GET_TOTAL", RequestVerb::kGetTotal},
    {u"ZPM_GET_HTML", RequestVerb::kGetHtml},
    {u"ZPM_GET_FILE", RequestVerb::kGetFile},
    {u"ZPM_HISTORY", RequestVerb::kHistory},
    {u"ZPM_IPADDRESS", RequestVerb::kIpAddress},
    {u"ZPM_LOGIN", RequestVerb::kLogin},
    {u"ZPM_LOGOUT", RequestVerb::kLogout},
    {u"ZPM_LOGOUT_FORCE", RequestVerb::kLogoutForce},
    {u"ZPM_LIB", RequestVerb::kLib},
    {u"ZPM_METADATA", RequestVerb::kMetadata},
    {u"ZPM_MESSAGE", RequestVerb::kMessage},
    {u"ZPM_ONLINE_USER", RequestVerb::kOnlineUser},
    {u"ZPM_PING", RequestVerb::kPing},
    {u"ZPM_PAGE", RequestVerb::kPage},
    {u"ZPM_RECORD", RequestVerb::kRecord},
    {u"ZPM_RESOURCE", RequestVerb::kResource},
    {u"ZPM_SEARCH", RequestVerb::kSearch},
    {u"ZPM_STAT", RequestVerb::kStat},
    {u"ZPM_SETTING", RequestVerb::kSetting},
    {u"ZPM_TOC", RequestVerb::kToc},
    {u"ZPM_USER_INFO", RequestVerb::kUserInfo},
    {u"ZPM_USER", RequestVerb::kUser},
};

// Matched against everything after the first dot of the verb text, so "GET_LIST" is not taken for
// "GET". The codes are kept as plain int, with 0 returned for no match.
constexpr NamedCode<int> kSubVerbs[] = {
    {u"LOAD", RequestSubVerb::kLoad},
    {u"SAVE", RequestSubVerb::kSave},
    {u"CLEAR", RequestSubVerb::kClear},
    {u"ADD", RequestSubVerb::kAdd},
    {u"MODIFY", RequestSubVerb::kModify},
    {u"DELETE", RequestSubVerb::kDelete},
    {u"GET", RequestSubVerb::kGet},
    {u"GET_LIST", RequestSubVerb::kGetList},
    {u"CLASSIFICATION", RequestSubVerb::kClassification},
    {u"BOOK_LIST", RequestSubVerb::kBookList},
    {u"ARTICLE_LIST", RequestSubVerb::kArticleList},
    {u"MATCH_ARTICLE", RequestSubVerb::kMatchArticle},
    {u"METADATA_LIST", RequestSubVerb::kMetadataList},
    {u"CHAPTER_LIST", RequestSubVerb::kChapterList},
    {u"REFINE", RequestSubVerb::kRefine},
    {u"RECONSTRUCT", RequestSubVerb::kReconstruct},
    {u"DOI_LIST", RequestSubVerb::kDoiList},
    {u"DROP", RequestSubVerb::kDrop},
    {u"PASSWORD", RequestSubVerb::kPassword},
    {u"MODIFY_NAME", RequestSubVerb::kModifyName},
    {u"SET_INFO", RequestSubVerb::kSetInfo},
    {u"MODIFY_USER_NUMBER", RequestSubVerb::kModifyUserNumber},
    {u"MODIFY_TIME", RequestSubVerb::kModifyTime},
};

// A linear search through a table whose size is deduced from the array. An unknown name gives the
// zero value of the code type.
template <typename Code, size_t N>
Code FindCode(const NamedCode<Code> (&table)[N], std::u16string_view name) {
  for (const NamedCode<Code>& entry : table) {
    if (entry.name == name) return entry.code;
  }
  return Code{};
}

// The length test comes first and spares the copy into a CString for most names that differ.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CString(a).CompareNoCase(b) == 0;
}

// The value 0 to 15 of one digit in either case, or -1 for another character.
int HexValue(char16_t u) {
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

// Reads up to count hexadecimal digits from the start of text; false when none.
bool ReadHex(std::u16string_view text, size_t count, uint32_t* value) {
  // Callers ask for at most 4 digits, so the value stays within 16 bits; 8 is the most that 32
  // bits can hold. Reading stops at the first character that is no digit: "4G" gives 4.
  uint32_t v = 0;
  size_t digits = 0;
  while (digits < count && digits < text.size()) {
    const int h = HexValue(text[digits]);
    if (h < 0) break;
    v = v * 16 + static_cast<uint32_t>(h);
    ++digits;
  }
  *value = v;
  return digits > 0;
}

// Calls visit(key, value) for each pair of text in order, the value as written. Every
// search stops at the end of its own pair, so the walk reads each unit a bounded number
// of times.
template <typename Visit>
void ForEachWrittenPair(std::u16string_view text, Visit visit) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t tilde = text.find(u'~', pos);
    // A final key without a value is dropped.
    if (tilde == std::u16string_view::npos || tilde == text.size() - 1) return;
    std::u16string_view key = text.substr(pos, tilde - pos);
    // Text up to the first "=" is cut from the key, so "x=expr~v" is visited as key "expr".
    const size_t equals = key.find(u'=');
    if (equals != std::u16string_view::npos) key.remove_prefix(equals + 1);
    // A last pair without "@" runs to the end of the text: find then gives npos, the largest
    // value, and min brings it down to the size.
    const size_t at = std::min(text.find(u'@', tilde + 1), text.size());
    visit(key, text.substr(tilde + 1, at - tilde - 1));
    // After a last pair without "@" this is one past the size, which ends the loop.
    pos = at + 1;
  }
}

// A value as stored: unescaped first, so that escaped blanks at its ends go too.
CString ReadValue(std::u16string_view written) {
  CString value = UnescapeRequestValue(written);
  value.Trim(u" ");
  return value;
}

// The verb text of a "request" value: upper-cased and trimmed of blanks, CR and LF.
CString VerbTextOf(const CString& value) {
  CString upper(value);
  upper.MakeUpper().Trim(u" \r\n");
  return upper;
}

// The stored "template" value: "template." + value, or the empty text when value is not
// "XML" and services have no template of that name.
CString StylesheetParamValue(CRequestServices& services, const CString& value) {
  // "XML" is accepted by name alone and gives "template.XML" without a lookup.
  const CString name = u"template." + value;
  if (value != u"XML" && !services.GetTemplate(name)) return {};
  return name;
}

// The name as the parameter index holds it: names compare ignoring ASCII case.
std::u16string IndexKey(std::u16string_view name) {
  // Storing and finding must both build their key here, or a parameter stored as "Expr" would not
  // be found as "expr".
  CString key(name);
  key.MakeLower();
  return key.str();
}

// A name that the request log and the result element never show, whatever the verb.
bool IsSecretName(std::u16string_view name) {
  return EqualsNoCase(name, u"user") || EqualsNoCase(name, u"password") || EqualsNoCase(name, u"data");
}

// The unit written as "\uXXXX" in descriptions.
void AppendDescribed(CString* out, const CString& text) {
  for (char16_t u : text.view()) {
    if (u < 0x20 || u == u'\\' || u == u'[' || u == u']') {
      out->AppendFormat(u"\\u%04X", static_cast<unsigned>(u));
    } else {
      *out += u;
    }
  }
}

// "<length>:<text>" of one field of the search cache key.
void AppendKeyField(CString* key, const CString& field) {
  // The length in front keeps neighbouring fields apart: "ab" and "c" give "2:ab1:c", while "a"
  // and "bc" give "1:a2:bc".
  key->AppendFormat(u"%d:", field.GetLength());
  *key += field;
}

// Applies the account's restriction, then its client's, through narrow(selection).
template <typename Narrow>
bool ApplyUserClassRestriction(CRequestServices& services, int userId, Narrow narrow) {
  // False tells the caller that no restriction could be applied: there is no valid user, the
  // lookup failed or a narrowing step failed. The list may then already be partly narrowed, so the
  // result has to be checked before the list is used.
  CUserClassRestriction restriction;
  if (userId <= 0 || !services.FindUserClassRestriction(userId, &restriction)) return false;
  if (restriction.seesEverything) return true;
  // The steps work on the same list one after the other, so what remains satisfies both
  // selections. An empty selection is skipped and narrows nothing.
  for (const CString* selection : {&restriction.accountSelection, &restriction.clientSelection}) {
    if (!selection->IsEmpty() && !narrow(*selection)) return false;
  }
  return true;
}

}  // namespace

// Takes the part before the first dot: "ZPM_SEARCH.REFINE" is looked up as "ZPM_SEARCH". The
// comparison respects case, so callers pass text from VerbTextOf. At least one character must
// follow the prefix, hence the minimum of 5.
RequestVerb LookupVerb(std::u16string_view text) {
  const size_t dot = text.find(u'.');
  if (dot != std::u16string_view::npos && dot != 0) text = text.substr(0, dot);
  if (text.size() < 5 || !text.starts_with(u"ZPM_")) return RequestVerb::kNone;
  return FindCode(kVerbs, text);
}

// Text without a dot has no sub-verb and gives 0, the same as an unknown one.
int LookupSubVerb(std::u16string_view text) {
  const size_t dot = text.find(u'.');
  if (dot == std::u16string_view::npos) return 0;
  return FindCode(kSubVerbs, text.substr(dot + 1));
}

// Three written forms stand for one UTF-16 unit each: "?" with 4 digits, "%u" with 4 and "%" with
// 2. A two-digit escape is a unit of its own, not a byte of a UTF-8 sequence.
CString UnescapeRequestValue(std::u16string_view value) {
  std::u16string out;
  out.reserve(value.size());
  const size_t n = value.size();
  size_t i = 0;
  while (i < n) {
    const char16_t u = value[i];
    size_t digits = 0;
    size_t skip = 0;
    // The bounds require the whole escape to fit: "?4E00" has length 5, so at i = 0 the test is 4
    // < 5. A "?" closer to the end is copied as it stands.
    if (u == u'?' && i + 4 < n) {
      digits = 4, skip = 4;
    } else if (u == u'%' && i + 5 < n && (value[i + 1] == u'u' || value[i + 1] == u'U')) {
      digits = 4, skip = 5;
    } else if (u == u'%' && i + 2 < n) {
      digits = 2, skip = 2;
    }
    if (digits == 0) {
      out += u;
      ++i;
      continue;
    }
    uint32_t number = 0;
    // skip counts the units after the marker, digits those that are hexadecimal. For "%u4E00" the
    // difference is 1, which steps over the "u"; for the other forms it is 0.
    const size_t first = i + 1 + (skip - digits);
    out += ReadHex(value.substr(first, digits), digits, &number) ? static_cast<char16_t>(number & 0xFFFF) : u;
    i += 1 + skip;
  }
  return CString(std::move(out));
}

// LOGIN and LOGOUT are served whatever token they carry. DATA is served only when it has none, so
// a DATA request with a token still needs a valid session.
bool IsServedWithoutSession(RequestVerb verb, const CString& token) {
  return verb == RequestVerb::kLogin || verb == RequestVerb::kLogout || (verb == RequestVerb::kData && token.IsEmpty());
}

CString FormatPrefixedAttribute(const CRequestParam& pair, const CString& prefix) {
  if (pair.name.IsEmpty()) return {};
  const CString name = prefix + u"_" + pair.name;
  // The check covers the complete name, prefix included, since that is what gets written. A name
  // XML does not allow loses its attribute instead of breaking the element.
  if (!IsXmlName(name)) return {};
  return FormatText(u" %s='%s' ", name, EscapeXmlAttribute(pair.value));
}

CServerRequest::~CServerRequest() = default;

int CServerRequest::ParseRequest(const CString& source, uint32_t clientAddress) {
  // The larger limit applies first, before the text is copied; the usual limit has to wait until
  // the verb is known.
  if (source.GetLength() > kMaxUserInfoSaveLength) return status::kBadParameter;
  // Works on a copy because characters are replaced. The views passed around below point into it,
  // so it must not change again once the first walk has begun.
  CString text(source);
  text.Replace(u'$', u'#');

  // The verb comes from the last "request" pair before any pair is stored: it decides the
  // length limit, and a LOGIN's "expr" (its password) is kept as sent.
  std::u16string_view verbValue;
  ForEachWrittenPair(text.view(), [&verbValue](std::u16string_view key, std::u16string_view value) {
    if (EqualsNoCase(key, u"request")) verbValue = value;
  });
  // The value gets the same unescaping and trimming as a stored one, so an escaped verb is
  // recognised here as well.
  const CString verbText = VerbTextOf(ReadValue(verbValue));
  const auto verb = LookupVerb(verbText.view());
  const int subVerb = LookupSubVerb(verbText.view());
  // Only ZPM_USER_INFO.SAVE may exceed the usual request length, up to the limit checked at the
  // start.
  const bool markersUpload = verb == RequestVerb::kUserInfo && subVerb == RequestSubVerb::kSave;
  if (text.GetLength() > kMaxRequestLength && !markersUpload) return status::kBadParameter;
  // Set before the second walk because SetParam asks for the verb when it meets "expr", which may
  // stand before the "request" pair. A text refused above leaves the object unchanged.
  m_verb = verb;
  m_subVerbCode = subVerb;
  // Only the last "template" value stays, so the stylesheet is looked up once, after the
  // walk, however many template pairs the text repeats.
  ForEachWrittenPair(text.view(), [this](std::u16string_view key, std::u16string_view value) {
    if (EqualsNoCase(key, u"template")) {
      StoreParam(CString(key), ReadValue(value));
    } else {
      SetParam(CString(key), ReadValue(value));
    }
  });
  // Until here the parameter holds the bare value; now it gets the form SetParam would have given
  // it.
  if (CRequestParam* stylesheet = FindStoredParam(u"template")) {
    stylesheet->value = StylesheetParamValue(Services(), stylesheet->value);
  }

  CRequestServices& services = Services();
  const CString token = GetParam(u"user");
  // Comes after the walk because the token is itself one of the parameters.
  m_userId = services.ValidateSession(token, clientAddress, &m_sessionNumber);
  if (m_userId > 0) services.TouchSession(m_userId, m_sessionNumber);
  if (m_userId > 0 || IsServedWithoutSession(m_verb, token)) return status::kOk;
  // A negative user id is passed on as the error code. Zero carries no code of its own and becomes
  // a bad parameter.
  return m_userId < 0 ? m_userId : status::kBadParameter;
}

// Names with a special meaning are handled first and the rest is stored as given. Every path
// returns 1. The "classify_" and "filter_" prefixes are compared with case, the full names
// without.
int CServerRequest::SetParam(const CString& name, const CString& value) {
  if (EqualsNoCase(name, u"request")) {
    const CString upper = VerbTextOf(value);
    // Verb and sub-verb follow each change of "request", so they stay in step with the parameter.
    m_verb = LookupVerb(upper.view());
    m_subVerbCode = LookupSubVerb(upper.view());
    if (CRequestParam* stored = FindStoredParam(name)) {
      stored->value = upper;
    } else {
      AppendParam(name, value);
    }
    return 1;
  }
  if (name.StartsWith(u"classify_")) {
    // 9 is the length of "classify_". There is one classification, so a later one replaces an
    // earlier one.
    m_classifyName = name.Mid(9);
    m_classifyValue = value;
    return 1;
  }
  if (name.StartsWith(u"filter_")) {
    // 7 is the length of "filter_". Filters are appended without a search for the name, so
    // repeated ones all stay, in order.
    m_filters.push_back({name.Mid(7), value});
    return 1;
  }
  if (EqualsNoCase(name, u"template")) {
    StoreParam(name, StylesheetParamValue(Services(), value));
    return 1;
  }
  // Operators in words become signs, so "a and b" and "a+b" are stored alike and share one cache
  // key. The text is decoded for this and coded again. A LOGIN's "expr" skips it, since a password
  // containing " or " would be altered.
  if (EqualsNoCase(name, u"expr") && m_verb != RequestVerb::kLogin) {
    CString text = DecodeLetterHex(value.view());
    text.Replace(u" and ", u"+");
    text.Replace(u" or ", u"|");
    text.Replace(u" not ", u"-");
    StoreParam(name, EncodeLetterHex(text));
    return 1;
  }
  StoreParam(name, value);
  return 1;
}

void CServerRequest::StoreParam(const CString& name, const CString& value) {
  // A repeated name replaces the value but keeps the position and spelling of its first
  // appearance.
  if (CRequestParam* stored = FindStoredParam(name)) {
    stored->value = value;
  } else {
    AppendParam(name, value);
  }
}

void CServerRequest::AppendParam(const CString& name, const CString& value) {
  // The size before the append is the position of the new entry, so the index must be written
  // first. Callers make sure the name is not stored yet; emplace would keep the old position.
  m_paramIndex.emplace(IndexKey(name.view()), m_params.size());
  m_params.push_back({name, value});
}

// The pointer leads into the list, so use it before the next parameter is appended: growth can
// move the entries.
CRequestParam* CServerRequest::FindStoredParam(std::u16string_view name) {
  const auto found = m_paramIndex.find(IndexKey(name));
  return found == m_paramIndex.end() ? nullptr : &m_params[found->second];
}

const CRequestParam* CServerRequest::FindParam(std::u16string_view name) const {
  const auto found = m_paramIndex.find(IndexKey(name));
  return found == m_paramIndex.end() ? nullptr : &m_params[found->second];
}

// A missing parameter and an empty one look the same to the caller; FindParam tells them apart.
CString CServerRequest::GetParam(std::u16string_view name) const {
  const CRequestParam* pair = FindParam(name);
  return pair ? pair->value : CString();
}

int CServerRequest::GetIntParam(std::u16string_view name) const { return TextToInt(GetParam(name)); }

CString CServerRequest::GetDecodedParam(std::u16string_view name) const {
  return DecodeLetterHex(GetParam(name).view());
}

CString CServerRequest::GetExpr() const { return GetDecodedParam(u"expr"); }

CString CServerRequest::GetSecondExpr() const {
  const CString coded = GetParam(u"expr2");
  // Leaving here keeps the result empty without "expr2" even when "match" is set. TableOfSearchIds
  // relies on that to choose its table.
  if (coded.IsEmpty()) return {};
  CString text = DecodeLetterHex(coded.view());
  const int match = GetIntParam(u"match");
  // Modes 1 and 3 add a mark to the expression text itself, so it travels with the query.
  if (match == 1 || match == 3) text += u"≮match=1≯";
  return text;
}

CString CServerRequest::GetVerbText() const { return GetParam(u"request"); }

CRequestServices& CServerRequest::Services() const { return m_services ? *m_services : GetRequestServices(); }

CString CServerRequest::GetUserName() const {
  if (m_userId <= 0) return {};
  return Services().FindUserName(m_userId);
}

// Chooses the table from the request, because the ids belong to metadata or to content depending
// on the search that found them.
bool CServerRequest::GetUserClassifyFilter(CIntArray& ids) const {
  return GetUserClassifyFilter(ids, TableOfSearchIds(*this));
}

bool CServerRequest::GetUserClassifyFilter(CIntArray& ids, const CString& table) const {
  CRequestServices& services = Services();
  return ApplyUserClassRestriction(
      services, m_userId, [&](const CString& selection) { return services.NarrowIdsToClasses(table, ids, selection); });
}

// Hits are narrowed against the content table whatever the request searched for.
bool CServerRequest::GetUserClassifyHitFilter(CIdValueList& hits) const {
  CRequestServices& services = Services();
  return ApplyUserClassRestriction(services, m_userId, [&](const CString& selection) {
    return services.NarrowHitsToClasses(kContentTableName, hits, selection);
  });
}

CString TableOfSearchIds(const CServerRequest& request) {
  return request.GetSecondExpr().IsEmpty() ? kMetadataTableName : kContentTableName;
}

CString FormatFilterAttributes(const CRequestParamList& filters) {
  CString out;
  // An element must not carry the same attribute twice, so the first usable filter of a name is
  // written and later ones are skipped. The views refer to the names in filters, which is not
  // changed meanwhile.
  std::unordered_set<std::u16string_view> written;
  for (const CRequestParam& pair : filters) {
    if (written.contains(pair.name.view())) continue;
    const CString piece = FormatPrefixedAttribute(pair, u"filter");
    if (piece.IsEmpty()) continue;
    written.insert(pair.name.view());
    out += piece;
  }
  return out;
}

// Writes the search fields in a fixed order, each with its length. Paging is left out, so the
// pages of one search share a key.
CString CServerRequest::GetSearchCacheKey() const {
  CString key;
  AppendKeyField(&key, GetExpr());
  AppendKeyField(&key, GetParam(u"sdate"));
  AppendKeyField(&key, GetParam(u"edate"));
  AppendKeyField(&key, m_classifyName);
  AppendKeyField(&key, m_classifyValue);
  // The count shows where the filters end and the next fields begin. A single filter a=1 is
  // written as "1:1:a1:1".
  key.AppendFormat(u"%d:", static_cast<int>(m_filters.size()));
  for (const CRequestParam& pair : m_filters) {
    AppendKeyField(&key, pair.name);
    AppendKeyField(&key, pair.value);
  }
  AppendKeyField(&key, GetParam(u"order"));
  AppendKeyField(&key, GetParam(u"lib"));
  return key;
}

CString CServerRequest::WriteResultXml(int total, int match) {
  // The figures are stored as parameters first, because the loop below writes the attributes from
  // the parameter list. The call therefore changes the request.
  SetParam(u"libsize", IntToText(Services().GetTotalChapterCount()));
  SetParam(u"total", IntToText(total));
  // At least 1, since it is a divisor below. The 64-bit type keeps total + number - 1 from
  // overflowing for large values.
  const int64_t number = std::max(GetIntParam(u"number"), 1);
  // Pages count from 1: start 20 with 10 per page gives 20 / 10 + 1 = 3.
  SetParam(u"__page", FormatText(u"%d", GetIntParam(u"start") / number + 1));
  // Rounds up: 21 results at 10 per page give (21 + 9) / 10 = 3, while 0 results give 9 / 10 = 0
  // pages.
  SetParam(u"__totalpage", FormatText(u"%d", (static_cast<int64_t>(total) + number - 1) / number));
  SetParam(u"match", IntToText(match));
  SetParam(u"classtype", m_classifyName);
  SetParam(u"classify", m_classifyValue);

  CString out = u"<result " + GetFilterAttributes() + u" ";
  const bool login = m_verb == RequestVerb::kLogin;
  for (const CRequestParam& pair : m_params) {
    // "decode" is skipped because the description is written under that name at the end, and two
    // attributes of one name would make the element malformed.
    if (!IsXmlName(pair.name.view()) || pair.name == u"decode" || IsSecretName(pair.name.view())) continue;
    // For a LOGIN this parameter holds the password.
    if (login && EqualsNoCase(pair.name, u"expr")) continue;
    CString value = pair.value;
    if (EqualsNoCase(pair.name, u"template")) {
      // Cuts off the 9 characters of "template." that were added on storing, so the element shows
      // the name as the client sent it.
      if (value.StartsWith(u"template.")) value = value.Mid(9);
    } else if (EqualsNoCase(pair.name, u"mailSubject") || EqualsNoCase(pair.name, u"mailNote")) {
      value = DecodeLetterHex(value.view());
    }
    out.AppendFormat(u" %s='%s' ", pair.name, EscapeXmlAttribute(value));
  }
  // The item serves only to build the description, which does not use the total, so 0 will do.
  const CString description = CSearchHistoryItem::FromRequest(*this, 0).Describe(Services());
  out += u" decode='" + EscapeXmlAttribute(description) + u"'";
  out += u" />\r\n";
  return out;
}

CString CServerRequest::GetLogText() const {
  const bool login = m_verb == RequestVerb::kLogin;
  CString out;
  for (const CRequestParam& pair : m_params) {
    const std::u16string_view name = pair.name.view();
    if (pair.value.IsEmpty() || EqualsNoCase(name, u"request") || EqualsNoCase(name, u"template") ||
        EqualsNoCase(name, u"encoding") || EqualsNoCase(name, u"password") || EqualsNoCase(name, u"data")) {
      continue;
    }
    // Outside a LOGIN this value is the session token, so it stays out of the log. For a LOGIN it
    // is logged decoded.
    if (EqualsNoCase(name, u"user") && !login) continue;
    if (EqualsNoCase(name, u"expr") && login) continue;
    // These parameters are letter-hex coded and are logged in readable form; the others are logged
    // as stored.
    const bool coded = EqualsNoCase(name, u"user") || EqualsNoCase(name, u"expr") || EqualsNoCase(name, u"expr2") ||
                       EqualsNoCase(name, u"keyword");
    const CString value = coded ? DecodeLetterHex(pair.value.view()) : pair.value;
    out.AppendFormat(u"@%s=%s", MakeLogFieldText(pair.name), MakeLogFieldText(value));
  }
  // The token was left out above, so the user id is what tells whose session a LOGOUT ended.
  if (m_verb == RequestVerb::kLogout) out.AppendFormat(u"@user_id=%d", m_userId);
  return out;
}

// A plain member copy is enough for the index: it holds positions, not pointers, so the copied
// index fits the copied list.
std::unique_ptr<CServerRequest> CServerRequest::Clone() const { return std::make_unique<CServerRequest>(*this); }

CString CServerRequest::Description() const {
  CString out = FormatText(u"verb=%d sub=%d user=%d session=%d", static_cast<int>(m_verb), m_subVerbCode, m_userId,
                           m_sessionNumber);
  // Writes each pair as label[name=value] with a blank in front. Ordinary parameters have an empty
  // label, which sets them apart from filters and the classification.
  auto pairs = [&out](const CRequestParamList& list, std::u16string_view label) {
    for (const CRequestParam& pair : list) {
      out += u" ";
      out += label;
      out += u"[";
      AppendDescribed(&out, pair.name);
      out += u"=";
      AppendDescribed(&out, pair.value);
      out += u"]";
    }
  };
  pairs(m_params, u"");
  pairs(m_filters, u"filter");
  // The classification is shown when either part is set, so a value without a name is visible too.
  if (!m_classifyName.IsEmpty() || !m_classifyValue.IsEmpty()) {
    pairs({{m_classifyName, m_classifyValue}}, u"classify");
  }
  return out;
}
