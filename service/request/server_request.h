// CServerRequest: one request text of the request language, parsed.
//
// A request text is pairs written key "~" value "@", the verb named by
// "request~ZPM_<verb>[.<sub-verb>]@". Values may carry the escapes "%XX", "%uXXXX" and
// "?XXXX" (one UTF-16 unit each); free text travels letter-hex coded. A client connection
// sends "=user~<token>@<request>encoding~utf16@", so the first key begins after "=".
//
// Threads: a request is used by one thread at a time. Parsing and the accessors that
// reach the rights database or the book store (ParseRequest, GetUserName,
// WriteResultXml, the class restriction) run under the store lock, through the services
// the request is made with (request_services.h): the server's entry gives its context's, so
// that each request is answered from the world that serves it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/int_array.h"
#include "platform/cstring.h"
#include "service/request/id_value_list.h"

class CRequestServices;

// One (name, value) pair of a request.
struct CRequestParam {
  CString name;
  CString value;

  friend bool operator==(const CRequestParam&, const CRequestParam&) = default;
};
using CRequestParamList = std::vector<CRequestParam>;

// The verbs, by their numbers of the request language (LookupVerb); kNone for a text that names
// none.
enum class RequestVerb : int {
  kNone = 0,
  kHistory = 22,
  kCharImage = 33,
  kClassId = 36,
  kGetTotal = 37,
  kDatabaseClear = 40,
  kGetHtml = 56,
  kGetFile = 57,
  kResource = 58,
  kOnlineUser = 124,
  kLogoutForce = 140,
  kPing = 150,
  kGetAuthUser = 161,
  kLib = 1001,
  kIpAddress = 1002,
  kClient = 1003,
  kUser = 1004,
  kSetting = 1007,
  kLogin = 1020,
  kLogout = 1021,
  kSearch = 1030,
  kFtr = 1031,
  kDictionary = 1032,
  kStat = 1040,
  kMetadata = 1050,
  kToc = 1051,
  kDocument = 1052,
  kData = 1053,
  kPage = 1054,
  kDocumentMatch = 1055,
  kRecord = 1056,
  kUserInfo = 1058,
  kFile = 1059,
  kMessage = 1060,
};

// Sub-verb codes (LookupSubVerb).
namespace RequestSubVerb {
inline constexpr int kLoad = 1;
inline constexpr int kSave = 2;
inline constexpr int kClear = 3;
inline constexpr int kAdd = 4;
inline constexpr int kModify = 5;
inline constexpr int kDelete = 6;
inline constexpr int kGet = 7;
inline constexpr int kGetList = 8;
inline constexpr int kClassification = 9;
inline constexpr int kBookList = 10;
inline constexpr int kArticleList = 11;
inline constexpr int kMatchArticle = 12;
inline constexpr int kMetadataList = 13;
inline constexpr int kChapterList = 14;
inline constexpr int kRefine = 16;
inline constexpr int kReconstruct = 21;
inline constexpr int kDoiList = 25;
inline constexpr int kDrop = 26;
inline constexpr int kPassword = 27;
inline constexpr int kModifyName = 30;
inline constexpr int kSetInfo = 31;
inline constexpr int kModifyUserNumber = 32;
inline constexpr int kModifyTime = 33;
}  // namespace RequestSubVerb

// The longest request text, in UTF-16 units.
inline constexpr int kMaxRequestLength = 10000;
// The longest ZPM_USER_INFO.SAVE request text (16 MiB of UTF-16): it carries a reader's
// whole markers file, which must never be refused for its size.
inline constexpr int kMaxUserInfoSaveLength = 8 * 1024 * 1024;

// The verb of a verb text such as "ZPM_USER.GET": the text is cut before its first "."
// (unless the text begins with it) and compared exactly with the verb names; kNone for any
// other text. Pure; any thread.
RequestVerb LookupVerb(std::u16string_view text);
// The sub-verb code of the text after the first "." ("GET" of "ZPM_USER.GET"); 0 without
// a "." or for an unknown name. Pure; any thread.
int LookupSubVerb(std::u16string_view text);

// The value with its escapes decoded: "%" and 2 hexadecimal digits, "%u" or "%U" and 4,
// "?" and 4 each give one unit (the low 16 bits of the number). Only hexadecimal digits
// are read, up to the escape's count; the escape's full length is skipped all the same,
// and when no digit is read the "%" or "?" itself is kept. An escape too close to the end
// is copied unchanged. Pure; any thread.
CString UnescapeRequestValue(std::u16string_view value);

// True when a request of the verb carrying token (its "user" value) is answered without
// a valid session: LOGIN and LOGOUT, and DATA sent with no token at all (the page pictures
// are asked for that way). Pure; any thread.
bool IsServedWithoutSession(RequestVerb verb, const CString& token);

// " <prefix>_<name>='<value>' " with the value escaped for an XML attribute; the empty
// text when the name is empty or "<prefix>_<name>" is not an XML name. Pure; any thread.
CString FormatPrefixedAttribute(const CRequestParam& pair, const CString& prefix);

// The filter pairs as FormatPrefixedAttribute pieces with the prefix "filter", in list
// order; a name already written is skipped, so the text stays one well-formed set of
// attributes. Linear in the list. Pure; any thread.
CString FormatFilterAttributes(const CRequestParamList& filters);

class CServerRequest {
 public:
  // A request that reaches the services installed at each call (GetRequestServices): the
  // client side and tests.
  CServerRequest() = default;
  // A request that reaches only services, which must outlive it and its copies.
  explicit CServerRequest(CRequestServices& services) : m_services(&services) {}
  // Whole copies of every member, the services among them.
  CServerRequest(const CServerRequest&) = default;
  CServerRequest& operator=(const CServerRequest&) = default;
  virtual ~CServerRequest();

  // Parses text from clientAddress (IPv4, first number most significant) into this
  // empty request, then checks its session. "$" is read as "#"; each value is unescaped
  // and then stripped of U+0020 at both ends. The verb is taken from the last "request"
  // pair before anything is stored. Returns status::kOk; status::kBadParameter, with
  // nothing stored and the user id -1, for a text above kMaxRequestLength units (above
  // kMaxUserInfoSaveLength when that verb is ZPM_USER_INFO.SAVE); or, for a verb that
  // needs a session (IsServedWithoutSession), the negative status of the session check,
  // with every parameter stored all the same so that the log-on answer can be built.
  // Time and memory are linear in the text's length.
  int ParseRequest(const CString& text, uint32_t clientAddress);

  // Stores one parameter. By name: "request" (any case) sets the verb and sub-verb codes
  // from the value upper-cased and trimmed of blanks, CR and LF, replacing an earlier
  // value by that text or appending the pair as given; "classify_<name>" sets the
  // classification pair; "filter_<name>" appends to the filter list; "template" (any
  // case) stores "template." + value, or the empty text when value is not "XML" and the
  // request services have no stylesheet "template." + value; "expr" (any case) is stored with
  // " and ", " or ", " not " of its decoded text turned into "+", "|", "-". Any other
  // name replaces the value of the first pair of that name (any case) or appends the
  // pair. Returns 1.
  int SetParam(const CString& name, const CString& value);

  // --- Reading. Names compare ignoring case; the first matching pair wins. ---
  // The value; empty when absent.
  CString GetParam(std::u16string_view name) const;
  // The value read as a decimal int; 0 when absent or not a number.
  int GetIntParam(std::u16string_view name) const;
  // The value decoded from letter-hex.
  CString GetDecodedParam(std::u16string_view name) const;
  // "expr" decoded from letter-hex.
  CString GetExpr() const;
  // "expr2" decoded from letter-hex, followed by "≮match=1≯" when "match" is 1 or 3;
  // empty when "expr2" is empty.
  CString GetSecondExpr() const;
  // The "request" value as stored.
  CString GetVerbText() const;
  // The name of the requesting account; empty when the user id is not positive or no
  // account has it.
  CString GetUserName() const;

  RequestVerb GetVerb() const { return m_verb; }
  int GetSubVerbCode() const { return m_subVerbCode; }
  // The requesting account's id, a negative status after a failed session check, or -1
  // before parsing.
  int GetUserId() const { return m_userId; }
  // The services the request reaches: those it was made with, else the installed ones.
  CRequestServices& Services() const;
  // The session the token carries; -1 until it is read.
  int GetSessionNumber() const { return m_sessionNumber; }
  // Sets the account and session (the log-in answer does so for its new session).
  void SetUser(int userId, int sessionNumber) {
    m_userId = userId;
    m_sessionNumber = sessionNumber;
  }
  // The rest of the last "classify_" key after "classify_", and its value.
  const CString& GetClassifyName() const { return m_classifyName; }
  const CString& GetClassifyValue() const { return m_classifyValue; }
  // The parameters in the order first stored.
  const CRequestParamList& GetParams() const { return m_params; }
  // The "filter_" pairs (name without the prefix) in request order, repeats kept.
  const CRequestParamList& GetFilters() const { return m_filters; }
  CRequestParamList& GetFilters() { return m_filters; }

  // --- Writing. ---
  // FormatFilterAttributes of the filter list.
  CString GetFilterAttributes() const { return FormatFilterAttributes(m_filters); }
  // The key of catalogue search results in the search cache: the search text, dates,
  // classification, every filter pair, order and lib, each length-prefixed so that two
  // different requests never share a key.
  CString GetSearchCacheKey() const;
  // The result element of a search answer ("<result ... />" and CR LF). Also stores
  // "libsize", "total", "__page", "__totalpage", "match", "classtype" and "classify".
  // Every value is escaped; names that are not XML names are left out, and so are the
  // secrets "user", "password", "data" (and "expr" of LOGIN).
  CString WriteResultXml(int total, int match);
  // The parameter part of the request-log line: "@name=value" for each pair with a value,
  // user, expr, expr2 and keyword decoded from letter-hex, control characters replaced;
  // left out are request, template, encoding, password, data, user (except for LOGIN,
  // whose user is the account name) and the password that LOGIN carries in expr. LOGOUT
  // adds "@user_id=<id>".
  CString GetLogText() const;

  // --- The class restriction of the requesting account. ---
  // Narrows global ids to the rows the account and then its client may see (their class
  // selections; an empty selection restricts nothing). True when the account exists and
  // every narrowing succeeded, the ids narrowed (unchanged for groups 202 and 203); false
  // when no account has the user id or a narrowing failed, the ids then partly narrowed
  // or unchanged: callers treat false as "nothing may be seen". The ids are chapters
  // (kContentTableName) when the second expression is not empty, else books
  // (TableOfSearchIds).
  bool GetUserClassifyFilter(CIntArray& ids) const;
  // The same for ids of table (kMetadataTableName or kContentTableName), for lists the second
  // expression does not describe.
  bool GetUserClassifyFilter(CIntArray& ids, const CString& table) const;
  // The same for (chapter id, value) pairs, always chapters; kept pairs keep their values.
  bool GetUserClassifyHitFilter(CIdValueList& hits) const;

  // A new copy, owned by the caller.
  std::unique_ptr<CServerRequest> Clone() const;

  // A one-line canonical dump of the parsed request for tests and diagnostics:
  // "verb=<v> sub=<s> user=<u> session=<n>", then " [name=value]" per parameter,
  // " filter[name=value]" per filter and " classify[name=value]" when set. Units below
  // U+0020, "\", "[" and "]" are written as "\uXXXX".
  CString Description() const;

 private:
  void StoreParam(const CString& name, const CString& value);
  void AppendParam(const CString& name, const CString& value);
  CRequestParam* FindStoredParam(std::u16string_view name);
  const CRequestParam* FindParam(std::u16string_view name) const;

  CRequestServices* m_services = nullptr;  // null: the installed ones
  CRequestParamList m_params;
  // The position in m_params of each name, lower-cased (ASCII): lookups stay constant
  // however many pairs a request carries.
  std::unordered_map<std::u16string, size_t> m_paramIndex;
  CRequestParamList m_filters;
  CString m_classifyName;
  CString m_classifyValue;
  RequestVerb m_verb = RequestVerb::kNone;
  int m_subVerbCode = 0;
  int m_userId = -1;
  int m_sessionNumber = -1;
};

// The table the ids of the request's searches are rows of: kContentTableName (chapters) when
// the request has a second, full-text expression, else kMetadataTableName (books). Pure.
CString TableOfSearchIds(const CServerRequest& request);
