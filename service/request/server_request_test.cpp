/*
 * Checks how a request text becomes a parsed request and what is then built from it: result
 * element, log text, cache key, and the ids an account may see. The fixture installs a fake set of
 * services, then most tests pass a text through Parse and compare the returned status and the
 * one-line Description dump or single accessors. Tests of stored values alone skip parsing and use
 * SetParam or SetUser on a fresh request. The fake also records session touches and narrowings, so
 * a test can tell which services were reached, with what, and in what order. A default-made
 * request looks the services up at each call, so they must stay installed while the request is
 * used.
 */
#include "service/request/server_request.h"

#include <gtest/gtest.h>

#include <random>

#include "common/letter_hex.h"
#include "common/status_codes.h"
#include "common/xml_access.h"
#include "common/xsl_template_cache.h"
#include "platform/file_system.h"
#include "service/client/request_builder.h"
#include "service/request/fake_request_services.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

constexpr uint32_t kLocalHost = 0x7F000001;

// Letter-hex keeps "~", "@" and "%" in free text from being read as separators or escapes. The
// letter "f" becomes "GG", as the undecoded "other" value in LogText shows.
CString LH(const CString& text) { return EncodeLetterHex(text); }

// The token "good" stands for account 5 with session 12, and "gone" for a timed-out session. A
// missing token gives status::kBadParameter, which appears as user=-202 in the dumps.
class ServerRequestTest : public testing::Test {
 protected:
  // Parses text; the status goes to *status when given.
  CServerRequest Parse(const CString& text, int* status = nullptr) {
    // Made without services of its own, so it and the copy handed back go on reaching whatever is
    // installed at the time of each later call.
    CServerRequest request;
    const int result = request.ParseRequest(text, kLocalHost);
    if (status) *status = result;
    return request;
  }

  // Declared before m_install, so it is built first and destroyed last; in the other order the
  // installer would hold a reference to a fake that does not exist yet or is already gone.
  orvi::test::FakeRequestServices m_services;
  ScopedRequestServices m_install{m_services};
};

// The whole dump is compared, so a stray pair, a wrong order or a changed user id fails a case as
// surely as a wrong value. Most texts carry no token and therefore end in kBadParameter, yet their
// parameters are stored.
TEST_F(ServerRequestTest, ParsesPairsKeysAndSpecialNames) {
  struct Case {
    CString text;
    int status;
    CString dump;
  };
  // A key runs to the next "~" and loses what stands before its first "=": "a=b=c~v@" is named
  // "b=c", and "abc@key~v@" keeps its "@". A last pair may lack its "@" if it has a value: "y~2"
  // is kept, "a~" is dropped. "$" turns into "#" before unescaping, so a literal "$" arrives only
  // as "%u0024". A LOGIN's expr skips the operator rewriting, because " and " inside a password
  // would otherwise become "+".
  const Case cases[] = {
      {u"=user~good@request~ZPM_PAGE@doi~X@", status::kOk,
       u"verb=1054 sub=0 user=5 session=12 [user=good] [request=ZPM_PAGE] [doi=X]"},
      {u"=user~good@k=x~v@", status::kOk, u"verb=0 sub=0 user=5 session=12 [user=good] [x=v]"},
      {u"k~a=b@", status::kBadParameter, u"verb=0 sub=0 user=-202 session=-1 [k=a=b]"},
      {u"a=b=c~v@", status::kBadParameter, u"verb=0 sub=0 user=-202 session=-1 [b=c=v]"},
      {u"a~@", status::kBadParameter, u"verb=0 sub=0 user=-202 session=-1 [a=]"},
      {u"b~1@a~", status::kBadParameter, u"verb=0 sub=0 user=-202 session=-1 [b=1]"},
      {u"abc@key~v@", status::kBadParameter, u"verb=0 sub=0 user=-202 session=-1 [abc@key=v]"},
      {u"x~1@@y~2", status::kBadParameter, u"verb=0 sub=0 user=-202 session=-1 [x=1] [@y=2]"},
      {u"~v@", status::kBadParameter, u"verb=0 sub=0 user=-202 session=-1 [=v]"},
      {u"no pairs at all", status::kBadParameter, u"verb=0 sub=0 user=-202 session=-1"},
      {u"K~1@k~2@", status::kBadParameter, u"verb=0 sub=0 user=-202 session=-1 [K=2]"},
      // Values are unescaped first and then stripped of U+0020 (only) at both ends.
      {u"k~  v w  @j~%20v%u0020@", status::kBadParameter, u"verb=0 sub=0 user=-202 session=-1 [k=v w] [j=v]"},
      {u"k~%20v%20@j~%20%20@t~\t%20v%09@", status::kBadParameter,
       u"verb=0 sub=0 user=-202 session=-1 [k=v] [j=] [t=\\u0009 v\\u0009]"},
      {u"k~a$b@j~%u0024@", status::kBadParameter, u"verb=0 sub=0 user=-202 session=-1 [k=a#b] [j=$]"},
      {u"request~zpm_user.get \r\n@", status::kBadParameter,
       u"verb=1004 sub=7 user=-202 session=-1 [request=zpm_user.get \\u000D\\u000A]"},
      {u"request~ZPM_USER@", status::kBadParameter, u"verb=1004 sub=0 user=-202 session=-1 [request=ZPM_USER]"},
      {u"request~.ZPM_PAGE@", status::kBadParameter, u"verb=0 sub=0 user=-202 session=-1 [request=.ZPM_PAGE]"},
      {u"REQUEST~zpm_ping@request~zpm_user.get@", status::kBadParameter,
       u"verb=1004 sub=7 user=-202 session=-1 [REQUEST=ZPM_USER.GET]"},
      {u"classify_PMWT~x@classify_ABC~y@", status::kBadParameter, u"verb=0 sub=0 user=-202 session=-1 classify[ABC=y]"},
      {u"filter_a~1@filter_a~2@filter_b~@", status::kBadParameter,
       u"verb=0 sub=0 user=-202 session=-1 filter[a=1] filter[a=2] filter[b=]"},
      {u"Classify_X~1@FILTER_y~2@", status::kBadParameter,
       u"verb=0 sub=0 user=-202 session=-1 [Classify_X=1] [FILTER_y=2]"},
      {u"request~ZPM_SEARCH@expr~" + LH(u"a and b or c not d") + u"@", status::kBadParameter,
       u"verb=1030 sub=0 user=-202 session=-1 [request=ZPM_SEARCH] [expr=" + LH(u"a+b|c-d").str() + u"]"},
      // A LOGIN's expr is its password: kept as sent, wherever the request pair stands.
      {u"expr~" + LH(u"cats and dogs") + u"@request~ZPM_LOGIN@", status::kOk,
       u"verb=1020 sub=0 user=-202 session=-1 [expr=" + LH(u"cats and dogs").str() + u"] [request=ZPM_LOGIN]"},
  };
  for (const Case& c : cases) {
    int status = 1;
    const CServerRequest request = Parse(c.text, &status);
    EXPECT_EQ(status, c.status) << c.text;
    EXPECT_EQ(request.Description(), c.dump) << c.text;
  }
}

TEST_F(ServerRequestTest, VerbAndSubVerbTables) {
  // Names match whole and case-sensitively, so "ZPM_PAGES" and "zpm_page" give 0. Only the part
  // before the first "." counts, but a text that begins with "." is not cut and so names no verb.
  const std::pair<const char16_t*, int> verbs[] = {
      {u"ZPM_CLASS_ID", 36},
      {u"ZPM_CHAR_IMAGE", 33},
      {u"ZPM_CLIENT", 1003},
      {u"ZPM_DOCUMENT", 1052},
      {u"ZPM_DOCUMENT_MATCH", 1055},
      {u"ZPM_DATA", 1053},
      {u"ZPM_DATABASE_CLEAR", 40},
      {u"ZPM_DICTIONARY", 1032},
      {u"ZPM_FTR", 1031},
      {u"ZPM_FILE", 1059},
      {u"ZPM_GET_AUTH_USER", 161},
      {u"ZPM_GET_TOTAL", 37},
      {u"ZPM_GET_HTML", 56},
      {u"ZPM_GET_FILE", 57},
      {u"ZPM_HISTORY", 22},
      {u"ZPM_IPADDRESS", 1002},
      {u"ZPM_LOGIN", 1020},
      {u"ZPM_LOGOUT", 1021},
      {u"ZPM_LOGOUT_FORCE", 140},
      {u"ZPM_LIB", 1001},
      {u"ZPM_METADATA", 1050},
      {u"ZPM_MESSAGE", 1060},
      {u"ZPM_ONLINE_USER", 124},
      {u"ZPM_PING", 150},
      {u"ZPM_PAGE", 1054},
      {u"ZPM_RECORD", 1056},
      {u"ZPM_RESOURCE", 58},
      {u"ZPM_SEARCH", 1030},
      {u"ZPM_STAT", 1040},
      {u"ZPM_SETTING", 1007},
      {u"ZPM_TOC", 1051},
      {u"ZPM_USER_INFO", 1058},
      {u"ZPM_USER", 1004},
      {u"ZPM_USER_INFO.SAVE", 1058},
      {u"ZPM_PAGE.X.Y", 1054},
      {u"zpm_page", 0},
      {u"ZPM_", 0},
      {u"ZPM_X", 0},
      {u"ZPM_PAGES", 0},
      {u".ZPM_PAGE", 0},
      {u"", 0},
      {u" ZPM_PAGE", 0},
  };
  // The table holds plain numbers rather than enumerators, so renumbering the enum fails here; the
  // numbers belong to the request language and must not drift.
  for (const auto& [text, code] : verbs) EXPECT_EQ(static_cast<int>(LookupVerb(text)), code) << CString(text);

  // What follows the first "." is compared whole: "X.GET.Y" looks up "GET.Y" and gives 0. Unlike
  // the verb, the sub-verb is still found when the text starts with ".", so ".GET" gives 7.
  const std::pair<const char16_t*, int> subVerbs[] = {
      {u"X.LOAD", 1},
      {u"X.SAVE", 2},
      {u"X.CLEAR", 3},
      {u"X.ADD", 4},
      {u"X.MODIFY", 5},
      {u"X.DELETE", 6},
      {u"X.GET", 7},
      {u"X.GET_LIST", 8},
      {u"X.CLASSIFICATION", 9},
      {u"X.BOOK_LIST", 10},
      {u"X.ARTICLE_LIST", 11},
      {u"X.MATCH_ARTICLE", 12},
      {u"X.METADATA_LIST", 13},
      {u"X.CHAPTER_LIST", 14},
      {u"X.REFINE", 16},
      {u"X.RECONSTRUCT", 21},
      {u"X.DOI_LIST", 25},
      {u"X.DROP", 26},
      {u"X.PASSWORD", 27},
      {u"X.MODIFY_NAME", 30},
      {u"X.SET_INFO", 31},
      {u"X.MODIFY_USER_NUMBER", 32},
      {u"X.MODIFY_TIME", 33},
      {u"GET", 0},
      {u".GET", 7},
      {u"X.get", 0},
      {u"X.GET.Y", 0},
      {u"X.", 0},
      {u"X.GET ", 0},
  };
  for (const auto& [text, code] : subVerbs) EXPECT_EQ(LookupSubVerb(text), code) << CString(text);
}

TEST_F(ServerRequestTest, UnescapesTheThreeEscapes) {
  // The escape's full length is consumed even when fewer digits are read. "?12G4x" reads 12, stops
  // at "G", skips all five units and leaves U+0012 and "x". "%uZZZZ!" reads no digit, so "%" is
  // kept, six units go and "!" remains. "%uFFFFF" takes four digits and leaves the last "F" as
  // text. The two halves of a surrogate pair are decoded one by one and join into U+10000.
  const std::pair<const char16_t*, std::u16string> cases[] = {
      {u"%41%u4E2D?0041", u"A中A"},
      {u"%U4e2d", u"中"},
      {u"%4", u"%4"},
      {u"x%", u"x%"},
      {u"%zz1", u"%1"},
      {u"%1G", u"\u0001"},
      {u"%uFFFFF", u"\uFFFFF"},
      {u"%uZZZZ!", u"%!"},
      {u"%u12", u"%2"},  // too short for %u: read as "%" and "u1", which has no digit
      {u"?12345", u"\u12345"},
      {u"?123", u"?123"},  // too close to the end
      {u"?12G4x", u"\u0012x"},
      {u"??0041", u"?1"},  // the second "?" is no digit; four units are skipped
      {u"%u0000", std::u16string(1, u'\0')},
      {u"%ud800%udc00", u"\U00010000"},
      {u"", u""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(UnescapeRequestValue(in), CString(out)) << CString(in);
}

TEST_F(ServerRequestTest, SessionCheck) {
  struct Case {
    const char16_t* text;
    int status;
    int userId;
    int session;
  };
  // The session check runs even for verbs that don't need it: LOGIN with a dead token returns kOk
  // while the user id still holds the failure. DATA is exempt only without a token; with "gone" it
  // is refused. "ZPM_DATA_X" names no verb, and a request without a known verb needs a session.
  const Case cases[] = {
      {u"=user~good@request~ZPM_PING@", status::kOk, 5, 12},
      {u"request~ZPM_PING@", status::kBadParameter, status::kBadParameter, -1},
      {u"=user~gone@request~ZPM_PING@", status::kSessionTimedOut, status::kSessionTimedOut, -1},
      {u"=user~bad@request~ZPM_SEARCH@", status::kBadParameter, status::kBadParameter, -1},
      {u"=user~gone@request~ZPM_LOGIN@", status::kOk, status::kSessionTimedOut, -1},
      {u"request~ZPM_LOGOUT@", status::kOk, status::kBadParameter, -1},
      {u"request~ZPM_DATA@template~XML@doi~X@", status::kOk, status::kBadParameter, -1},
      {u"=user~gone@request~ZPM_DATA@doi~X/__PAGE_INFO@", status::kSessionTimedOut, status::kSessionTimedOut, -1},
      {u"request~ZPM_DATA_X@", status::kBadParameter, status::kBadParameter, -1},
  };
  for (const Case& c : cases) {
    int status = 1;
    const CServerRequest request = Parse(c.text, &status);
    EXPECT_EQ(status, c.status) << CString(c.text);
    EXPECT_EQ(request.GetUserId(), c.userId) << CString(c.text);
    EXPECT_EQ(request.GetSessionNumber(), c.session) << CString(c.text);
  }
  // Only the valid session was touched, from the client's address.
  EXPECT_EQ(m_services.touched, (std::vector<std::pair<int, int>>{{5, 12}}));
  EXPECT_EQ(m_services.lastAddress, kLocalHost);

  // A refused session keeps the parameters for the log-on answer.
  int status = 0;
  const CServerRequest refused = Parse(u"=user~gone@request~ZPM_USER.LOAD@client_type~web_reader@", &status);
  EXPECT_EQ(status, status::kSessionTimedOut);
  EXPECT_EQ(refused.GetParam(u"client_type"), u"web_reader");
  EXPECT_EQ(refused.GetSubVerbCode(), 1);
}

TEST_F(ServerRequestTest, WithoutRightsDatabaseNoSessionIsValid) {
  // The fixture's services are taken out by hand and put back at the end, before m_install is
  // destroyed. The checks between are EXPECTs, which don't leave the test early, so the restoring
  // line is reached. GetUserName has to run before it, since the request looks the services up on
  // each call.
  CRequestServices* installed = SetRequestServices(nullptr);
  int status = 0;
  const CServerRequest request = Parse(u"=user~good@request~ZPM_PING@", &status);
  EXPECT_EQ(status, status::kBadParameter);
  EXPECT_EQ(request.GetUserName(), u"");
  SetRequestServices(installed);
}

// A request made with services of its own reaches only those, and so do its copies and the
// description of its search, whatever services are installed.
TEST_F(ServerRequestTest, ARequestMadeWithServicesReachesOnlyThose) {
  // Declared before the request and its copy, which keep only a pointer to it, so it outlives
  // both.
  orvi::test::FakeRequestServices own;
  own.chapterCount = 42;
  own.captions = {{u"title", u"題名"}};
  // The fields are: sees everything, the account's class selection, the client's class selection.
  // An empty client selection restricts nothing, so only "c1" narrows here, and {3, 4} becomes
  // {3}.
  own.restrictions[5] = {false, u"c1", u""};
  own.visible[u"c1"] = {3};
  CServerRequest request(own);
  ASSERT_EQ(request.ParseRequest(u"=user~good@request~ZPM_SEARCH@expr~" + LH(u"x[field=title]") + u"@", kLocalHost),
            status::kOk);
  const CServerRequest copy = request;
  EXPECT_EQ(&copy.Services(), &own);
  // Both fakes call account 5 "Li", so the name alone does not tell them apart; the empty touched
  // and narrowings lists of the installed fake at the end do.
  EXPECT_EQ(copy.GetUserName(), u"Li");
  CIntArray ids(std::vector<int32_t>{3, 4});
  EXPECT_TRUE(copy.GetUserClassifyFilter(ids, kMetadataTableName));
  EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), std::vector<int>{3});
  const CString result = request.WriteResultXml(0, 0);
  // 42 is the chapter count of the request's own fake, and the caption in the next check comes
  // from it too.
  EXPECT_NE(result.Find(u"libsize='42'"), -1) << result.ToUtf8();
  EXPECT_NE(result.Find(u"decode='題名(x)'"), -1) << result.ToUtf8();
  EXPECT_EQ(own.touched, (std::vector<std::pair<int, int>>{{5, 12}}));
  EXPECT_TRUE(m_services.touched.empty());
  EXPECT_TRUE(m_services.narrowings.empty());
}

TEST_F(ServerRequestTest, LengthLimit) {
  // LOGIN is answered without a valid session, so a refusal of such a text can come only from its
  // length.
  const CString head = u"=user~good@request~ZPM_LOGIN@pad~";
  // Fills up with "a" to exactly the given number of units. No closing "@" is added: the last pair
  // ends with the text, which lets a case sit right on a bound.
  const auto padded = [&](const CString& start, int length) {
    return start + CString(u'a', length - start.GetLength());
  };
  int status = 1;
  CServerRequest request = Parse(padded(head, kMaxRequestLength), &status);
  EXPECT_EQ(status, status::kOk);
  EXPECT_EQ(request.GetParam(u"pad").GetLength(), kMaxRequestLength - head.GetLength());
  // Forgets the touch of the accepted text, so that an empty list below shows the overlong text
  // never reached the session check.
  m_services.touched.clear();

  request = Parse(padded(head, kMaxRequestLength + 1), &status);
  EXPECT_EQ(status, status::kBadParameter);
  // The user id is still -1, its value before parsing, and not the negative status that a session
  // check would have left.
  EXPECT_EQ(request.Description(), u"verb=0 sub=0 user=-1 session=-1");
  EXPECT_TRUE(m_services.touched.empty());

  // The markers upload may be longer, up to its own bound.
  const CString save = u"=user~good@request~ZPM_USER_INFO.SAVE@data~";
  // The closing "@" makes the text 200001 units long, but the value ends before it, hence the
  // expected length without it.
  request = Parse(padded(save, 200000) + u"@", &status);
  EXPECT_EQ(status, status::kOk);
  EXPECT_EQ(request.GetParam(u"data").GetLength(), 200000 - save.GetLength());
  request = Parse(padded(save, kMaxUserInfoSaveLength), &status);
  EXPECT_EQ(status, status::kOk);
  request = Parse(padded(save, kMaxUserInfoSaveLength + 1), &status);
  EXPECT_EQ(status, status::kBadParameter);
  EXPECT_TRUE(request.GetParams().empty());

  // Only the verb of a "request" pair counts, and the last one wins.
  for (const CString& start : {CString(u"=user~good@request~ZPM_USER_INFO.LOAD@data~"),
                               CString(u"=user~good@x~request~ZPM_USER_INFO.SAVE@data~"),
                               CString(u"=user~good@request~ZPM_USER_INFO.SAVE@request~ZPM_PAGE@data~")}) {
    // 20000 units lie above the ordinary limit and far below the one for the markers upload, so
    // the verb alone decides. In the second text "request~ZPM_USER_INFO.SAVE" is merely the value
    // of "x"; in the third the later ZPM_PAGE replaces the verb that would have allowed the
    // length.
    request = Parse(padded(start, 20000), &status);
    EXPECT_EQ(status, status::kBadParameter) << start;
    EXPECT_TRUE(request.GetParams().empty()) << start;
  }
}

// Sizes where work quadratic in the text would take minutes. A text of 20,000 pairs
// (80,017 units) is refused before its pairs are cut; a markers upload of 200,000
// distinct pairs, half of them filters (2,477,818 units, about 5 MB), is parsed whole.
TEST_F(ServerRequestTest, LongTextsTakeLinearTime) {
  CString refused = u"request~ZPM_PAGE@";
  for (int i = 0; i < 20000; ++i) refused += u"k~v@";
  int status = status::kOk;
  CServerRequest request = Parse(refused, &status);
  EXPECT_EQ(status, status::kBadParameter);
  EXPECT_EQ(request.Description(), u"verb=0 sub=0 user=-1 session=-1");

  CString upload = u"=user~good@request~ZPM_USER_INFO.SAVE@";
  for (int i = 0; i < 100000; ++i) upload.AppendFormat(u"k%d~v@filter_f%d~w@", i, i);
  // The head has 38 units. A round adds 15 units plus its number written twice; the numbers 0 to
  // 99999 have 488,890 digits together, so 38 + 1,500,000 + 977,780 = 2,477,818. That is above the
  // ordinary limit and below the upload's, so the text really is parsed.
  ASSERT_EQ(upload.GetLength(), 2477818);
  request = Parse(upload, &status);
  EXPECT_EQ(status, status::kOk);
  // The 100,000 "k" pairs plus user and request; the filter pairs go to their own list and are not
  // counted here.
  EXPECT_EQ(request.GetParams().size(), 100002u);
  // The capital "K" shows that the index behind the lookup ignores case.
  EXPECT_EQ(request.GetParam(u"K99999"), u"v");
  ASSERT_EQ(request.GetFilters().size(), 100000u);
  EXPECT_TRUE(request.GetFilterAttributes().EndsWith(u" filter_f99999='w' "));
}

TEST_F(ServerRequestTest, TemplateIsCheckedAgainstTheStylesheetCache) {
  orvi::test::TempFolder program;
  ASSERT_TRUE(orvi::GetFileSystem().MakeFolder(program.Join("xslt")));
  const std::string stylesheet =
      "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:template match='/'>x</xsl:template></xsl:stylesheet>";
  ASSERT_TRUE(orvi::test::WriteFileBytes(program.Join("xslt/toc.xsl"), stylesheet));
  ASSERT_TRUE(orvi::test::WriteFileBytes(program.Join("xslt/my_page.xsl"), stylesheet));
  // A bait outside the xslt folder: the value "../toc" must not climb out to it.
  ASSERT_TRUE(orvi::test::WriteFileBytes(program.Join("toc.xsl"), stylesheet));
  // The cache is a single instance for the process, so it is released before the base path is set
  // and again at the end; otherwise other tests would meet this temporary folder. The ASSERTs all
  // come earlier, so no early exit can skip the second release.
  CXslTemplateCache::ReleaseInstance();
  CXslTemplateCache::GetInstance()->SetBasePath(CString::FromUtf8(program.path()));

  // "XML" passes without any stylesheet, but only in capitals: "xml" is looked up like other names
  // and not found. "toc.normal" is met by toc.xsl and "my.page" by my_page.xsl.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"XML", u"template.XML"},
      {u"toc.normal", u"template.toc.normal"},
      {u"my.page", u"template.my.page"},
      {u"xml", u""},
      {u"missing", u""},
      {u"../toc", u""},
      {u"", u""},
  };
  for (const auto& [value, stored] : cases) {
    CServerRequest request;
    // SetParam returns 1 for a refused template too; the refusal shows only in the empty stored
    // value.
    EXPECT_EQ(request.SetParam(u"TEMPLATE", value), 1);
    EXPECT_EQ(request.GetParam(u"template"), stored) << CString(value);
  }
  // In a request text the last template pair decides; the pair keeps the first one's place.
  const std::pair<const char16_t*, const char16_t*> parsed[] = {
      {u"Template~missing@a~1@template~toc.normal@",
       u"verb=0 sub=0 user=-202 session=-1 "
       u"[Template=template.toc.normal] [a=1]"},
      {u"template~toc.normal@TEMPLATE~missing@", u"verb=0 sub=0 user=-202 session=-1 [template=]"},
  };
  // A refused later value is stored as well: in the second text it empties the good template set
  // before it instead of leaving it in force.
  for (const auto& [text, dump] : parsed) EXPECT_EQ(Parse(text).Description(), dump) << CString(text);
  CXslTemplateCache::ReleaseInstance();
}

TEST_F(ServerRequestTest, Accessors) {
  // "number" loses its leading blank in parsing, and reading it stops at "x", which gives 42. The
  // decoded name holds "~" and "@", which would have broken the text had they been sent plain.
  const CServerRequest request = Parse(u"=user~good@request~ZPM_SEARCH@number~ 42x@neg~-7@name~" + LH(u"李 & ~@") +
                                       u"@expr2~" + LH(u"山水") + u"@match~3@");
  EXPECT_EQ(request.GetIntParam(u"NUMBER"), 42);
  EXPECT_EQ(request.GetIntParam(u"neg"), -7);
  EXPECT_EQ(request.GetIntParam(u"absent"), 0);
  EXPECT_EQ(request.GetDecodedParam(u"name"), u"李 & ~@");
  EXPECT_EQ(request.GetSecondExpr(), u"山水≮match=1≯");
  EXPECT_EQ(request.GetVerbText(), u"ZPM_SEARCH");
  EXPECT_EQ(request.GetUserName(), u"Li");
  EXPECT_EQ(request.GetParam(u"absent"), u"");

  for (const std::pair<const char16_t*, const char16_t*>& match :
       {std::pair{u"1", u"山≮match=1≯"}, {u"2", u"山"}, {u"0", u"山"}, {u"", u"山"}}) {
    // SetParam alone is enough here, as the second expression depends on nothing but the stored
    // "expr2" and "match". The suffix says "match=1" for a match of 3 as well, as checked above.
    CServerRequest r;
    r.SetParam(u"expr2", LH(u"山"));
    r.SetParam(u"match", match.first);
    EXPECT_EQ(r.GetSecondExpr(), match.second) << CString(match.first);
  }
  // Without "expr2" the suffix is not written on its own, and the user id of -1 gives no account
  // name.
  CServerRequest empty;
  empty.SetParam(u"match", u"1");
  EXPECT_EQ(empty.GetSecondExpr(), u"");
  EXPECT_EQ(empty.GetUserName(), u"");
}

// Any value travels through the request builder and the parser unchanged, but for the
// blanks at its ends, which a value cannot carry however they are written.
TEST_F(ServerRequestTest, BuilderValuesSurviveParsingBarTheirEdgeBlanks) {
  // The last entry is built from single units because it holds lone surrogates and a NUL, at which
  // a plain literal passed as a pointer would end.
  std::vector<CString> values = {
      u"",
      u"a~b@c=d%e?f$g#h",
      u"\t\r\n",
      u" lead",
      u"trail ",
      u"  ",
      u"中文 書",
      u"\U0001F600",
      u"%u4E2D",
      u"?0041",
      u"%41",
      u"=user~x@",
      CString(std::u16string{u'a', 0xD800, u'b', 0xDC00, 0xFFFF, u'\0', u'c'}),
  };
  // A fixed seed makes a failure repeatable. The raw generator output is reduced with "%" because
  // the standard fixes that sequence, whereas the results of the distribution classes differ
  // between libraries.
  std::mt19937 random(20240601);
  // Separators, escape openers, hexadecimal digits and lone surrogates, so that short random
  // strings often form whole, broken or nested escapes.
  const char16_t pool[] = {u'~', u'@', u'=', u'%', u'?', u'$', u'#',  u' ',   u'\t',  u'\r',  u'\n',
                           u'a', u'u', u'U', u'0', u'4', u'F', u'中', 0xD800, 0xDC00, 0xFFFF, 0};
  for (int n = 0; n < 2000; ++n) {
    std::u16string value(random() % 24, u'x');
    for (char16_t& u : value) u = pool[random() % std::size(pool)];
    values.emplace_back(value);
  }
  for (const CString& value : values) {
    // The pair "next" follows the tested value to show that the value neither swallows its closing
    // "@" nor spills over into a further pair; user, request, k and next make the four pairs
    // expected below.
    const CServerRequest request =
        Parse(u"=user~good@request~ZPM_PAGE@" + RequestPair(u"k", value) + RequestPair(u"next", u"n"));
    CString expected(value);
    // Only U+0020 is cut, as in the parser; tabs and line ends at the edges have to survive.
    expected.Trim(u" ");
    EXPECT_EQ(request.GetParam(u"k"), expected) << request.Description();
    EXPECT_EQ(request.GetParam(u"next"), u"n");
    ASSERT_EQ(request.GetParams().size(), 4u);
  }
}

TEST_F(ServerRequestTest, ResultElement) {
  m_services.chapterCount = 7;
  CServerRequest request =
      Parse(u"=user~good@request~ZPM_SEARCH@number~10@start~20@template~XML@filter_a~1@classify_PMWT~x@");
  // Filters come first, then the parameters without the token in "user", then the computed values.
  // With 10 a page, start 20 lies on page 20 / 10 + 1 = 3, and 95 hits fill 10 pages, the last one
  // in part. The double blanks arise because a piece carries a blank at both its ends.
  EXPECT_EQ(request.WriteResultXml(95, 2),
            u"<result  filter_a='1'   request='ZPM_SEARCH'  number='10'  start='20'  template='XML'  libsize='7' "
            u" total='95'  __page='3'  __totalpage='10'  match='2'  classtype='PMWT'  classify='x'  decode='' />\r\n");

  struct Paging {
    const char16_t* number;
    const char16_t* start;
    int total;
    const char16_t* page;
    const char16_t* pages;
  };
  // A page size that is absent, zero or negative counts as 1, which also avoids a division by
  // zero: start 5 is then page 6. No hits give 0 pages but still page 1. The last row expects
  // 2147483648, one more than an int holds, so the page has to be computed in a wider type.
  const Paging paging[] = {
      {u"10", u"20", 95, u"3", u"10"},
      {u"10", u"20", 100, u"3", u"10"},
      {u"10", u"0", 0, u"1", u"0"},
      {u"0", u"5", 3, u"6", u"3"},
      {u"-4", u"5", 3, u"6", u"3"},
      {u"", u"", 1, u"1", u"1"},
      {u"10", u"2147483647", 2147483647, u"214748365", u"214748365"},
      {u"1", u"2147483647", 2147483647, u"2147483648", u"2147483647"},
  };
  for (const Paging& p : paging) {
    CServerRequest r;
    r.SetParam(u"number", p.number);
    r.SetParam(u"start", p.start);
    // Called for its side effect: it stores "__page" and "__totalpage" in the request, which is
    // where the checks read them.
    r.WriteResultXml(p.total, 0);
    EXPECT_EQ(r.GetParam(u"__page"), p.page) << CString(p.number) << " " << CString(p.start);
    EXPECT_EQ(r.GetParam(u"__totalpage"), p.pages) << CString(p.number) << " " << CString(p.start);
  }
}

TEST_F(ServerRequestTest, ResultElementIsWellFormedWithHostileInput) {
  const CString hostile = u"it's \"<&>\"\t\u0001\r\n";
  // Among the pairs are names that XML does not allow ("a b", "abc@key", "1x"), a repeated filter,
  // and a "decode" of the client's own that would clash with the computed attribute of that name.
  CServerRequest request = Parse(u"=user~good@request~ZPM_SEARCH@" + RequestPair(u"q", hostile) +
                                 u"filter_a~1@filter_a~2@filter_b c~3@" + RequestPair(u"filter_t", hostile) +
                                 u"a b~1@abc@key~2@1x~3@x:y~4@decode~5@password~pw@data~d@mailSubject~" + LH(hostile) +
                                 u"@expr~" + LH(u"it's") + u"@sdate~2001@edate~2002@");
  const CString xml = request.WriteResultXml(1, 0);
  // Reading the element back with an XML parser is the real check: a duplicate attribute, a bad
  // name or an unescaped character makes the load fail.
  CXmlDocumentPtr doc = LoadXmlString(xml.view());
  ASSERT_TRUE(doc) << xml;
  const CXmlNode result = doc->GetDocumentElement();
  // U+0001 is not allowed in XML 1.0 and is replaced by U+FFFD. Tab, CR and LF must come back
  // unchanged, although a parser turns them into blanks when they stand raw in an attribute; they
  // therefore have to be written as character references.
  const CString kept = u"it's \"<&>\"\t\uFFFD\r\n";
  EXPECT_EQ(result.GetAttribute(u"q"), kept);
  EXPECT_EQ(result.GetAttribute(u"filter_t"), kept);
  // This value was sent in letter-hex but is expected as readable text, whereas "expr" below stays
  // coded.
  EXPECT_EQ(result.GetAttribute(u"mailSubject"), kept);
  EXPECT_EQ(result.GetAttribute(u"filter_a"), u"1");
  // The computed description wins over the client's "decode~5", and the apostrophe of the search
  // text appears in its full-width form.
  EXPECT_EQ(result.GetAttribute(u"decode"), u"關鍵詞(it＇s)日期(從2001到2002)");
  EXPECT_EQ(result.GetAttribute(u"expr"), LH(u"it's"));
  for (const char16_t* absent : {u"user", u"password", u"data"}) {
    EXPECT_FALSE(result.HasAttribute(absent)) << CString(absent);
  }
  // The request keeps what the element leaves out.
  EXPECT_EQ(request.GetFilters().size(), 4u);
  EXPECT_EQ(request.GetParam(u"abc@key"), u"2");

  // In a LOGIN the account name travels in "user" and the password in "expr", so neither may be
  // echoed; for a search, as above, "expr" is written.
  CServerRequest login = Parse(u"request~ZPM_LOGIN@user~" + LH(u"Li") + u"@expr~" + LH(u"secret") + u"@");
  doc = LoadXmlString(login.WriteResultXml(0, 0).view());
  ASSERT_TRUE(doc);
  EXPECT_FALSE(doc->GetDocumentElement().HasAttribute(u"expr"));
  EXPECT_FALSE(doc->GetDocumentElement().HasAttribute(u"user"));
}

TEST_F(ServerRequestTest, FilterAttributes) {
  // The value stands between single quotes, so an apostrophe in it must be escaped or it would end
  // the attribute.
  EXPECT_EQ(FormatPrefixedAttribute({u"a", u"x'y"}, u"filter"), u" filter_a='x&apos;y' ");
  EXPECT_EQ(FormatPrefixedAttribute({u"", u"x"}, u"filter"), u"");
  EXPECT_EQ(FormatPrefixedAttribute({u"a b", u"x"}, u"filter"), u"");
  EXPECT_EQ(FormatPrefixedAttribute({u"PMWT", u"1,2"}, u"classify"), u" classify_PMWT='1,2' ");
  // A repeated name stays in the list but is written once: two attributes of one name
  // would not be well-formed.
  CServerRequest request = Parse(u"filter_a~1@filter_a~2@filter_~3@filter_b~4@");
  // "filter_~3" has an empty name: it counts in the list but yields no attribute.
  EXPECT_EQ(request.GetFilters().size(), 4u);
  EXPECT_EQ(request.GetFilterAttributes(), u" filter_a='1'  filter_b='4' ");
  CXmlDocumentPtr doc = LoadXmlString(request.WriteResultXml(0, 0).view());
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->GetDocumentElement().GetAttribute(u"filter_a"), u"1");
}

TEST_F(ServerRequestTest, LogText) {
  struct Case {
    CString text;
    const char16_t* log;
  };
  // Control characters are replaced after decoding, so the CR and LF hidden in the coded keyword
  // cannot split the log line. "other" is not among the decoded names and stays "GG". The token is
  // left out, but a LOGIN's "user" is logged, being the account name, while its "expr" is not.
  const Case cases[] = {
      {u"request~ZPM_LOGIN@user~" + LH(u"Li Wei") + u"@expr~" + LH(u"secret") + u"@group~201@session_id~3@",
       u"@user=Li Wei@group=201@session_id=3"},
      {u"=user~good@request~ZPM_USER.ADD@name~x@password~" + LH(u"pw") + u"@template~XML@encoding~utf16@empty~@",
       u"@name=x"},
      {u"=user~good@request~ZPM_USER_INFO.SAVE@data~" + LH(u"<marks/>") + u"@", u""},
      {u"=user~good@request~ZPM_LOGOUT@", u"@user_id=5"},
      {u"=user~good@request~ZPM_SEARCH@expr~" + LH(u"a") + u"@expr2~" + LH(u"b") + u"@keyword~" + LH(u"c\td\r\ne") +
           u"@other~" + LH(u"f") + u"@",
       u"@expr=a@expr2=b@keyword=c\uFFFDd\uFFFD\uFFFDe@other=GG"},
      {u"=user~good@request~ZPM_PAGE@doi~a%u0009b@", u"@doi=a\uFFFDb"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text).GetLogText(), c.log) << c.text;
}

TEST_F(ServerRequestTest, SearchCacheKeyKeepsFieldsApart) {
  const auto key = [&](const CString& text) { return Parse(text).GetSearchCacheKey(); };
  const CString base = u"request~ZPM_SEARCH@expr~" + LH(u"a") + u"@";
  // The key takes its fields in a fixed order, so the order in which a client sends them makes no
  // difference to the cache.
  EXPECT_EQ(key(base + u"sdate~b@edate~c@order~1@"), key(base + u"order~1@sdate~b@edate~c@"));
  // Joined with a plain "~", both requests would read "b~c~": the first has the date "b~c" and an
  // empty one, the second "b" and "c~". The length before each field keeps them apart.
  EXPECT_NE(key(base + u"sdate~b%u007Ec@"), key(base + u"sdate~b@edate~c%u007E@"));
  EXPECT_NE(key(base + u"filter_a~1@filter_a~2@"), key(base + u"filter_a~1@"));
  // The same trap without a separator: name "P" with value "x" and name "Px" with no value both
  // run together as "Px".
  EXPECT_NE(key(base + u"classify_P~x@"), key(base + u"classify_Px~@"));
  EXPECT_NE(key(base + u"lib~1@"), key(base + u"order~1@"));
}

TEST_F(ServerRequestTest, CopiesAreWhole) {
  CServerRequest original = Parse(u"=user~good@request~ZPM_SEARCH@a~1@filter_f~2@classify_P~3@");
  std::unique_ptr<CServerRequest> clone = original.Clone();
  EXPECT_EQ(clone->Description(), original.Description());
  // The name index stores positions in the parameter list, not pointers, so the copied index fits
  // the clone's own list and this change does not reach the original.
  clone->SetParam(u"a", u"changed");
  clone->GetFilters().clear();
  clone->SetUser(9, 9);
  EXPECT_EQ(original.Description(),
            u"verb=1030 sub=0 user=5 session=12 [user=good] [request=ZPM_SEARCH] [a=1] filter[f=2] classify[P=3]");
  const CServerRequest copy(original);
  EXPECT_EQ(copy.Description(), original.Description());
}

// Accounts: 5 restricted by itself ("1") and its client ("2"), 6 an administrator, 7 with a
// client selection only, 8 with a selection the store cannot narrow by.
class UserClassRestrictionTest : public ServerRequestTest {
 protected:
  // The visible lists overlap only in part, so the outcome tells which selections were applied:
  // "1" alone drops 4, "2" alone drops 1, and both leave 2, 3 and 40000001.
  UserClassRestrictionTest() {
    m_services.restrictions[5] = {false, u"1", u"2"};
    m_services.restrictions[6] = {true, u"1", u"2"};
    m_services.restrictions[7] = {false, u"", u"2"};
    m_services.restrictions[8] = {false, u"9", u""};
    m_services.visible[u"1"] = {1, 2, 3, 40000001};
    m_services.visible[u"2"] = {2, 3, 4, 40000001};
  }
  // Sets the account directly instead of parsing a token, so that ids without an account and
  // failed statuses can be tried too. A non-empty "expr2" switches the ids from books to chapters.
  static CServerRequest Request(int userId, bool secondExpr) {
    CServerRequest request;
    request.SetUser(userId, 1);
    if (secondExpr) request.SetParam(u"expr2", LH(u"山"));
    return request;
  }
  static std::vector<int> Values(const CIntArray& ids) { return std::vector<int>(ids.begin(), ids.end()); }

  using Narrowings = std::vector<std::pair<CString, CString>>;
};

TEST_F(UserClassRestrictionTest, IdListsByAccountThenClientInTheScopeOfTheirKind) {
  const std::vector<int> all = {1, 2, 3, 4, 5, 40000001};
  const CString none;
  struct Case {
    const char* name;
    int userId;
    bool secondExpr;
    CString table;  // empty: the form that scopes by the second expression
    bool result;
    std::vector<int> ids;
    Narrowings narrowings;
  };
  // For account 5 the list shrinks from {1, 2, 3, 4, 5, 40000001} to {1, 2, 3, 40000001} by the
  // account's selection and then to {2, 3, 40000001} by the client's. Passing a table overrides
  // the scope that the second expression would give. Account 8 fails because the fake has no
  // visible list for "9".
  const Case cases[] = {
      {"no account has the id", 9, false, none, false, all, {}},
      {"no user id (before parsing)", -1, false, none, false, all, {}},
      {"a failed session check", status::kBadParameter, false, none, false, all, {}},
      {"administrators see everything", 6, true, none, true, all, {}},
      {"books: account, then client",
       5,
       false,
       none,
       true,
       {2, 3, 40000001},
       {{u"metadata", u"1"}, {u"metadata", u"2"}}},
      {"chapters under a second expression",
       5,
       true,
       none,
       true,
       {2, 3, 40000001},
       {{u"content", u"1"}, {u"content", u"2"}}},
      {"a book list under a second expression",
       5,
       true,
       kMetadataTableName,
       true,
       {2, 3, 40000001},
       {{u"metadata", u"1"}, {u"metadata", u"2"}}},
      {"an empty account selection restricts nothing",
       7,
       false,
       none,
       true,
       {2, 3, 4, 40000001},
       {{u"metadata", u"2"}}},
      {"a narrowing that fails denies", 8, false, none, false, all, {{u"metadata", u"9"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake goes on adding to this list across the loop, so it is emptied to hold just the
    // calls of the current case.
    m_services.narrowings.clear();
    const CServerRequest request = Request(c.userId, c.secondExpr);
    // A new copy for each case, as narrowing changes the ids in place.
    CIntArray ids(std::vector<int32_t>(all.begin(), all.end()));
    const bool result = c.table.IsEmpty() ? request.GetUserClassifyFilter(ids)
                                          : request.GetUserClassifyFilter(ids, c.table);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Values(ids), c.ids);
    EXPECT_EQ(m_services.narrowings, c.narrowings);
  }
}

TEST_F(UserClassRestrictionTest, HitListsAreChaptersAndKeepTheirValues) {
  CIdValueList hits = {{1, 10}, {2, 20}, {4, 40}, {40000001, 7}};
  // Made without a second expression, for which an id list would be taken as books; hits are
  // narrowed as chapters regardless.
  EXPECT_TRUE(Request(5, false).GetUserClassifyHitFilter(hits));
  EXPECT_EQ(hits, (CIdValueList{{2, 20}, {40000001, 7}}));
  EXPECT_EQ(m_services.narrowings, (Narrowings{{u"content", u"1"}, {u"content", u"2"}}));

  CIdValueList denied = {{1, 10}};
  // Account 9 does not exist and account 8 has a selection that cannot be applied; both must give
  // false. The content of the list is not checked, as callers may not use it after false.
  EXPECT_FALSE(Request(9, true).GetUserClassifyHitFilter(denied));
  EXPECT_FALSE(Request(8, true).GetUserClassifyHitFilter(denied));
}

// A plain TEST without the fixture, so no fake is installed. The user id is a valid-looking 5, so
// the refusal comes from the lack of services and not from a failed session.
TEST(UserClassRestrictionDefaultsTest, WithoutServicesNothingMayBeSeen) {
  CServerRequest request;
  request.SetUser(5, 1);
  CIntArray ids(std::vector<int32_t>{1, 2});
  CIdValueList hits = {{1, 1}};
  EXPECT_FALSE(request.GetUserClassifyFilter(ids));
  EXPECT_FALSE(request.GetUserClassifyHitFilter(hits));
}

}  // namespace
